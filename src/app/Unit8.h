// The picture window Form8: no border and no caption, 145 x 153 pixels, centred. A panel with
// a raised outer bevel, a 4-pixel border and a lowered inner bevel holds the 129 x 137 picture;
// a click anywhere on it closes the window. Shown modally from the About window.
#pragma once

#include <QDialog>
#include <QPixmap>

namespace vilkora {

class TForm8 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm8(QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  QPixmap FPicture;
};

}  // namespace vilkora
