/*
 * Creates and styles the windows' widgets. Each maker takes its object name from a Latin-1 name,
 * sets the geometry and, for buttons, the hint through SetHint, and hands the widget to its
 * parent. A push button's accessible name is its caption; an icon-only tool button takes its name
 * and description from the short and long parts of its hint.
 */
#include "WindowControls.h"

#include <QFrame>
#include <QPushButton>
#include <QToolButton>

#include "Hint.h"

namespace vilkora {

void SetTextColour(QWidget* widget, const QColor& colour) {
  // Both roles are set because labels paint with WindowText, while edit boxes and item views paint
  // with Text.
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  palette.setColor(QPalette::Text, colour);
  widget->setPalette(palette);
}

void SetFont(QWidget* widget, const QString& family, int points, bool bold) {
  QFont font = widget->font();
  if (!family.isEmpty()) font.setFamily(family);
  if (points > 0) font.setPointSize(points);
  // Boldness is set in every case, even when the family and size are kept.
  font.setBold(bold);
  widget->setFont(font);
}

QFrame* MakePanel(QWidget* parent, const char* name, const QRect& geometry) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QString::fromLatin1(name));
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel->setGeometry(geometry);
  return panel;
}

QPushButton* MakeBitBtn(QWidget* parent, const char* name, QStyle::StandardPixmap icon,
                        const QString& caption, const QString& hint, const QRect& geometry) {
  // The icon comes from the parent's style, so parent must not be null.
  auto* button = new QPushButton(parent->style()->standardIcon(icon), caption, parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setGeometry(geometry);
  button->setAccessibleName(caption);
  SetHint(button, hint);
  return button;
}

QToolButton* MakeSpeedButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon,
                             const QString& hint, const QRect& geometry) {
  auto* button = new QToolButton(parent);
  button->setObjectName(QString::fromLatin1(name));
  button->setIcon(parent->style()->standardIcon(icon));
  button->setAutoRaise(true);
  button->setGeometry(geometry);
  button->setAccessibleName(ShortHint(hint));
  button->setAccessibleDescription(LongHint(hint));
  SetHint(button, hint);
  return button;
}

}  // namespace vilkora
