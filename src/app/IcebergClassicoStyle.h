// "Iceberg Classico", the program's own look: the classic raised-and-sunken widget shapes of
// Qt's Fusion style in light, icy blues, with a frosty gradient on the menu bar and the status
// bar. Disabled menu items can still be highlighted, so their hints reach the status bar.
#pragma once

#include <QProxyStyle>

class QApplication;

namespace vilkora {

class TIcebergClassicoStyle : public QProxyStyle {
  Q_OBJECT
 public:
  explicit TIcebergClassicoStyle(QStyle* base);

  QPalette standardPalette() const override;
  void polish(QPalette& palette) override;
  using QProxyStyle::polish;
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* returnData) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
};

// Applies the look to the application. When its base style is missing, tells the user so and
// leaves the default look in place; returns whether the look was applied.
bool ApplyIcebergClassico(QApplication& application);

}  // namespace vilkora
