// Draws Vilkora's pictures at build time, so that every picture the program shows is its own:
//   background.jpg   537 x 313  main window background: an iceberg at dusk over a dark sea
//   portrait.jpg     129 x 137  the About window's picture: a snow crystal medallion
//   vilkora-256.png  256 x 256  program icon (desktop entry)
//   vilkora-32.png    32 x 32   program icon (windows, About window)
// Usage: vilkora_artwork OUTPUT_DIR   (run with QT_QPA_PLATFORM=offscreen)
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QTextStream>
#include <cmath>

namespace {

// A few deterministic "random" numbers so stars and waves look natural but never change.
class TDeterministicNoise {
 public:
  // Advances a 64-bit linear congruential state (unsigned wrap-around does the modulo 2^64) and
  // returns its top 53 bits divided by 2^53. The result lies in [0, 1) and a double holds it
  // exactly. Every call moves the state, so the order of calls fixes every star and ripple.
  double Next() {
    FState = FState * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(FState >> 11) / static_cast<double>(1ULL << 53);
  }

 private:
  // A fixed seed makes each run draw the same sequence, so rebuilt pictures come out identical.
  unsigned long long FState = 0x5ee0c0ffeeULL;
};

// Outline points in design units: x runs right from left, y runs up from the waterline (negative
// is above it), and scale multiplies both. With left 150 and scale 1.45, the peak {63, −118} lands
// at x 241.35 and y 205 − 171.1 = 33.9.
QPolygonF Iceberg(double left, double waterline, double scale) {
  const double points[][2] = {{0, 0},    {18, -38}, {34, -52},  {47, -96},  {63, -118},
                              {78, -92}, {96, -84}, {112, -50}, {130, -34}, {152, 0}};
  QPolygonF polygon;
  for (const auto& p : points) polygon << QPointF(left + p[0] * scale, waterline + p[1] * scale);
  return polygon;
}

QImage Background() {
  QImage image(537, 313, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // Everything above y 205 is sky and everything below is sea.
  const double horizon = 205;

  QLinearGradient sky(0, 0, 0, horizon);
  sky.setColorAt(0.0, QColor(28, 52, 96));
  sky.setColorAt(0.55, QColor(96, 146, 196));
  sky.setColorAt(1.0, QColor(214, 232, 244));
  painter.fillRect(QRectF(0, 0, 537, horizon), sky);

  // A faint aurora band across the upper sky.
  QPainterPath aurora;
  // The path starts at −10 and ends at 550, outside the 537-pixel width, so no stroke end shows.
  aurora.moveTo(-10, 70);
  aurora.cubicTo(120, 20, 300, 110, 550, 40);
  QPen auroraPen(QColor(150, 240, 210, 70), 26, Qt::SolidLine, Qt::RoundCap);
  painter.strokePath(aurora, auroraPen);
  // The same path is stroked again with a narrower, brighter pen, which gives a bright core inside
  // the wide faint glow.
  auroraPen.setWidth(9);
  auroraPen.setColor(QColor(190, 255, 230, 90));
  painter.strokePath(aurora, auroraPen);

  // One generator serves stars and ripples: the ripples continue the sequence after the stars' 70
  // × 3 = 210 draws.
  TDeterministicNoise noise;
  painter.setPen(Qt::NoPen);
  for (int i = 0; i < 70; ++i) {
    const double x = noise.Next() * 537;
    const double y = noise.Next() * 90;
    // Next() × 150 truncates to 0 through 149, so star alpha ranges from 90 to 239.
    painter.setBrush(QColor(255, 255, 255, 90 + static_cast<int>(noise.Next() * 150)));
    painter.drawEllipse(QPointF(x, y), 0.8, 0.8);
  }

  // Distant snowy ridge on the horizon.
  QPolygonF ridge;
  ridge << QPointF(0, horizon);
  for (int x = 0; x <= 537; x += 20)
    ridge << QPointF(x, horizon - 14 - 10 * std::sin(x / 37.0) - 6 * std::sin(x / 11.0));
  // The loop's last point is x 520, so this closing point on the right edge finishes the fill at
  // the horizon.
  ridge << QPointF(537, horizon);
  painter.setBrush(QColor(186, 210, 228));
  painter.drawPolygon(ridge);

  QLinearGradient sea(0, horizon, 0, 313);
  sea.setColorAt(0.0, QColor(58, 104, 148));
  sea.setColorAt(1.0, QColor(10, 30, 62));
  painter.fillRect(QRectF(0, horizon, 537, 313 - horizon), sea);

  // The iceberg: lit face, shaded face, and its reflection in the water.
  const QPolygonF berg = Iceberg(150, horizon, 1.45);
  // The gradient spans the berg's width: 150 to 150 + 152 × 1.45 ≈ 370.
  QLinearGradient ice(150, 0, 370, 0);
  ice.setColorAt(0.0, QColor(250, 253, 255));
  ice.setColorAt(0.6, QColor(214, 236, 250));
  ice.setColorAt(1.0, QColor(150, 196, 228));
  painter.setBrush(ice);
  painter.drawPolygon(berg);
  QPolygonF shade;
  // Points 4 to 9 run from the peak down the right outline to the right waterline point; the
  // closing point 20 px right of the peak, on the horizon, makes the shaded right face.
  shade << berg[4] << berg[5] << berg[6] << berg[7] << berg[8] << berg[9]
        << QPointF(berg[4].x() + 20, horizon);
  painter.setBrush(QColor(120, 170, 212, 150));
  painter.drawPolygon(shade);
  QTransform mirror;
  // QTransform applies the scale before the translation, so y becomes 2 × 205 − y, a reflection
  // across the horizon. The peak at 33.9 maps to 376.1, below the 313-pixel image, so the
  // reflection is cut off at the bottom edge.
  mirror.translate(0, 2 * horizon);
  mirror.scale(1, -1);
  painter.setBrush(QColor(200, 228, 246, 55));
  painter.drawPolygon(mirror.map(berg));

  // Ripples.
  for (int i = 0; i < 60; ++i) {
    // Ripple y ranges from 211 to 309, since 313 − 205 − 10 = 98.
    const double y = horizon + 6 + noise.Next() * (313 - horizon - 10);
    const double x = noise.Next() * 537;
    // Ripple length grows with depth below the horizon: near y 309 it reaches 10 + 40 × 104 / 100
    // ≈ 51.6 px.
    const double w = 10 + noise.Next() * 40 * (y - horizon) / 100;
    painter.setPen(QPen(QColor(200, 230, 255, 40 + static_cast<int>(noise.Next() * 60)), 1));
    painter.drawLine(QPointF(x, y), QPointF(x + w, y));
  }
  return image;
}

// Draws one arm straight up from the centre with a pair of diagonal branches at 45 % and 70 % of
// the radius, then rotates by 60°; six turns make the full circle. Branches are 0.44 and 0.24 of
// the radius long, and for radius 38 the pen is about 2.7 px wide.
void DrawSnowCrystal(QPainter& painter, QPointF centre, double radius) {
  painter.save();
  painter.translate(centre);
  QPen pen(QColor(235, 248, 255), radius / 14, Qt::SolidLine, Qt::RoundCap);
  painter.setPen(pen);
  for (int arm = 0; arm < 6; ++arm) {
    painter.drawLine(QPointF(0, 0), QPointF(0, -radius));
    for (double at : {0.45, 0.7}) {
      const double branch = radius * (1.0 - at) * 0.8;
      painter.drawLine(QPointF(0, -radius * at),
                       QPointF(-branch * 0.7, -radius * at - branch * 0.7));
      painter.drawLine(QPointF(0, -radius * at),
                       QPointF(branch * 0.7, -radius * at - branch * 0.7));
    }
    painter.rotate(60);
  }
  painter.restore();
}

QImage Portrait() {
  QImage image(129, 137, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient night(0, 0, 0, 137);
  night.setColorAt(0.0, QColor(22, 44, 86));
  night.setColorAt(1.0, QColor(74, 128, 182));
  painter.fillRect(image.rect(), night);

  // The glow fades from alpha 200 at the centre to transparent at radius 52, behind the crystal
  // drawn on the same centre.
  QRadialGradient glow(QPointF(64.5, 58), 52);
  glow.setColorAt(0.0, QColor(190, 228, 255, 200));
  glow.setColorAt(1.0, QColor(190, 228, 255, 0));
  painter.setPen(Qt::NoPen);
  painter.setBrush(glow);
  painter.drawEllipse(QPointF(64.5, 58), 52, 52);
  DrawSnowCrystal(painter, QPointF(64.5, 58), 38);

  // The family is requested by name, and Qt substitutes another font if it is not installed. The
  // text sits in the band from y 108 to 132.
  QFont font("Liberation Serif");
  font.setPixelSize(17);
  font.setBold(true);
  font.setItalic(true);
  painter.setFont(font);
  painter.setPen(QColor(255, 236, 140));
  painter.drawText(QRectF(0, 108, 129, 24), Qt::AlignCenter, QStringLiteral("Vilkora"));
  return image;
}

QImage Icon() {
  QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, so the icon is cleared to transparent before anything is
  // drawn.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient tile(0, 0, 0, 256);
  tile.setColorAt(0.0, QColor(70, 130, 196));
  tile.setColorAt(1.0, QColor(16, 46, 96));
  painter.setPen(QPen(QColor(10, 30, 70), 6));
  painter.setBrush(tile);
  // The tile is inset 8 px so that the 6 px outline (3 px on each side) stays inside the image.
  painter.drawRoundedRect(QRectF(8, 8, 240, 240), 44, 44);

  painter.setPen(Qt::NoPen);
  QLinearGradient ice(40, 0, 220, 0);
  ice.setColorAt(0.0, QColor(255, 255, 255));
  ice.setColorAt(1.0, QColor(170, 214, 244));
  painter.setBrush(ice);
  // At scale 1 the berg spans x 52 to 204, with its peak at y 58.
  painter.drawPolygon(Iceberg(52, 176, 1.0));
  painter.fillRect(QRectF(24, 176, 208, 5), QColor(200, 232, 255));
  // Three code lines under the water line: a product classification at heart.
  painter.setBrush(QColor(255, 220, 90));
  painter.drawRoundedRect(QRectF(52, 194, 152, 10), 5, 5);
  painter.setBrush(QColor(200, 232, 255, 200));
  painter.drawRoundedRect(QRectF(52, 212, 110, 8), 4, 4);
  return image;
}

// Quality 92 sets JPEG quality; on failure the path is reported on stderr and false is returned.
bool Save(const QImage& image, const QString& path, const char* format) {
  if (image.save(path, format, 92)) return true;
  QTextStream(stderr) << "vilkora_artwork: cannot write " << path << '\n';
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Painting text needs a QGuiApplication, which is created before the argument check.
  QGuiApplication application(argc, argv);
  if (argc != 2) {
    QTextStream(stderr) << "usage: vilkora_artwork OUTPUT_DIR\n";
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  // mkpath(".") creates the output directory, including any missing parents.
  if (!out.mkpath(QStringLiteral("."))) return 1;
  const QImage icon = Icon();
  // The && chain stops at the first failed save, so later files are not written.
  const bool ok = Save(Background(), out.filePath(QStringLiteral("background.jpg")), "JPEG") &&
                  Save(Portrait(), out.filePath(QStringLiteral("portrait.jpg")), "JPEG") &&
                  Save(icon, out.filePath(QStringLiteral("vilkora-256.png")), "PNG") &&
                  Save(icon.scaled(32, 32, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                       out.filePath(QStringLiteral("vilkora-32.png")), "PNG");
  // Exit 0 means all four files were written; 1 means a directory or write failure; 2 means wrong
  // usage.
  return ok ? 0 : 1;
}
