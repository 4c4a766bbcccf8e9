/*
 * Gives the application a frosty blue look by wrapping Qt's Fusion style in a proxy. The proxy
 * forces its own palette on every polish and paints the menu bar, its unselected items and the
 * status bar with a light vertical gradient. It lets the keyboard reach disabled menu items and
 * marks them with a pale bar. Everything else goes to Fusion; ApplyIcebergClassico builds and
 * installs the style.
 */
#include "IcebergClassicoStyle.h"

#include <QApplication>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <memory>

namespace vilkora {

namespace {

const QColor kFrost(223, 233, 242);      // window background
const QColor kIceButton(208, 224, 238);  // buttons, menu bar
const QColor kDeepWater(16, 36, 60);     // text
const QColor kGlacier(61, 122, 184);     // selection
const QColor kFrostSelection(178, 204, 229);  // selected but disabled menu item

// Shades from near-white at the top edge of rect to the button colour at its bottom edge.
void FillFrostGradient(QPainter* painter, const QRect& rect) {
  QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
  gradient.setColorAt(0.0, QColor(244, 249, 253));
  gradient.setColorAt(1.0, kIceButton);
  painter->fillRect(rect, gradient);
}

}  // namespace

TIcebergClassicoStyle::TIcebergClassicoStyle(QStyle* base) : QProxyStyle(base) {}

QPalette TIcebergClassicoStyle::standardPalette() const {
  // QPalette(button, window) derives the light, dark and other roles from these two colours; the
  // lines below override most of them.
  QPalette palette(kIceButton, kFrost);
  palette.setColor(QPalette::WindowText, kDeepWater);
  palette.setColor(QPalette::ButtonText, kDeepWater);
  palette.setColor(QPalette::Text, kDeepWater);
  palette.setColor(QPalette::Base, QColor(248, 252, 255));
  palette.setColor(QPalette::AlternateBase, QColor(232, 241, 248));
  palette.setColor(QPalette::Light, Qt::white);
  palette.setColor(QPalette::Midlight, QColor(234, 242, 249));
  palette.setColor(QPalette::Mid, QColor(169, 191, 211));
  palette.setColor(QPalette::Dark, QColor(127, 152, 176));
  palette.setColor(QPalette::Shadow, QColor(74, 95, 116));
  palette.setColor(QPalette::Highlight, kGlacier);
  palette.setColor(QPalette::HighlightedText, Qt::white);
  palette.setColor(QPalette::ToolTipBase, QColor(255, 251, 224));
  palette.setColor(QPalette::ToolTipText, Qt::black);
  palette.setColor(QPalette::Link, QColor(26, 95, 168));
  // All three text roles share one grey-blue when disabled, distinct from kDeepWater.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
    palette.setColor(QPalette::Disabled, role, QColor(139, 160, 180));
  return palette;
}

void TIcebergClassicoStyle::polish(QPalette& palette) {
  // Whatever palette Qt passes in is overwritten wholesale with standardPalette.
  palette = standardPalette();
}

int TIcebergClassicoStyle::styleHint(StyleHint hint, const QStyleOption* option,
                                     const QWidget* widget, QStyleHintReturn* returnData) const {
  // Lets keyboard navigation rest on disabled menu items, which produces the selected disabled
  // items handled in drawControl.
  if (hint == SH_Menu_AllowActiveAndDisabled) return 1;
  return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void TIcebergClassicoStyle::drawControl(ControlElement element, const QStyleOption* option,
                                        QPainter* painter, const QWidget* widget) const {
  if (element == CE_MenuBarEmptyArea) {
    // The empty part of the menu bar gets only the gradient, nothing from the base style.
    FillFrostGradient(painter, option->rect);
    return;
  }
  if (element == CE_MenuBarItem && !(option->state & State_Selected)) {
    // Unselected items get the gradient, then only their centred text with its mnemonic; a
    // selected item, or an option that is not a menu item, goes to the base style.
    FillFrostGradient(painter, option->rect);
    if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
      QStyleOptionMenuItem plain(*item);
      plain.palette.setBrush(QPalette::Window, Qt::transparent);
      plain.palette.setBrush(QPalette::Button, Qt::transparent);
      drawItemText(painter, plain.rect, Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextSingleLine,
                   plain.palette, plain.state & State_Enabled, plain.text, QPalette::ButtonText);
      return;
    }
  }
  if (element == CE_MenuItem && (option->state & State_Selected) &&
      !(option->state & State_Enabled)) {
    // The base style highlights only enabled items; a disabled one reached with the keyboard
    // gets a paler bar, so the user sees where the keyboard is while its hint shows.
    painter->fillRect(option->rect, kFrostSelection);
    if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
      QStyleOptionMenuItem plain(*item);
      // With Selected cleared and backgrounds transparent, the base style draws the item's
      // contents as unselected over the pale bar.
      plain.state &= ~State_Selected;
      plain.palette.setBrush(QPalette::Window, Qt::transparent);
      plain.palette.setBrush(QPalette::Base, Qt::transparent);
      QProxyStyle::drawControl(element, &plain, painter, widget);
      return;
    }
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

void TIcebergClassicoStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                          QPainter* painter, const QWidget* widget) const {
  if (element == PE_PanelStatusBar) {
    // The status bar gets the gradient and a top line in the Mid colour that separates it from the
    // window above.
    FillFrostGradient(painter, option->rect);
    painter->setPen(option->palette.color(QPalette::Mid));
    painter->drawLine(option->rect.topLeft(), option->rect.topRight());
    return;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

bool ApplyIcebergClassico(QApplication& application) {
  // Returns false and keeps the current style when Fusion is missing, after a parentless warning;
  // returns true once the proxy is installed.
  std::unique_ptr<QStyle> base(QStyleFactory::create(QStringLiteral("Fusion")));
  if (!base) {
    QMessageBox::warning(nullptr, QStringLiteral("Iceberg Classico"),
                         QStringLiteral("Az „Iceberg Classico” megjelenés nem alkalmazható, a "
                                        "program az alapértelmezett megjelenéssel fut tovább."));
    return false;
  }
  // The proxy takes the base style, the application takes the proxy.
  auto style = std::make_unique<TIcebergClassicoStyle>(base.release());
  // setStyle takes ownership of the proxy, so release() hands it over instead of freeing it at
  // scope end.
  application.setStyle(style.release());
  return true;
}

}  // namespace vilkora
