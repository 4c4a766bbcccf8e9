// Building blocks of the windows: the colours they use, labels, panels and captioned buttons.
// Every control made here carries an accessible name (its caption, or the short text of its
// hint where it has none), so that a screen reader can name it.
#pragma once

#include <QColor>
#include <QLabel>
#include <QPalette>
#include <QRect>
#include <QString>
#include <QStyle>

class QFrame;
class QPushButton;
class QToolButton;

namespace vilkora {

inline const QColor kBlue(0, 0, 255);
inline const QColor kNavy(0, 0, 128);
inline const QColor kPurple(128, 0, 128);
inline const QColor kTeal(0, 128, 128);
// The background of tool tips on the desktop the windows were designed on.
inline const QColor kInfoBackground(255, 255, 225);

// The colour of a widget's text (labels, edit boxes, grids).
void SetTextColour(QWidget* widget, const QColor& colour);
// family empty or points 0: keep the widget's own.
void SetFont(QWidget* widget, const QString& family, int points, bool bold);

template <class Label>
Label* MakeLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry,
                 const QColor& colour, Qt::Alignment alignment) {
  auto* label = new Label(text, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->setGeometry(geometry);
  label->setAlignment(alignment | Qt::AlignVCenter);
  SetTextColour(label, colour);
  return label;
}

// A raised panel.
QFrame* MakePanel(QWidget* parent, const char* name, const QRect& geometry);

// A push button with a standard icon, a caption and a hint.
QPushButton* MakeBitBtn(QWidget* parent, const char* name, QStyle::StandardPixmap icon,
                        const QString& caption, const QString& hint, const QRect& geometry);

// A flat icon button without caption: its hint's short text is its accessible name.
QToolButton* MakeSpeedButton(QWidget* parent, const char* name, QStyle::StandardPixmap icon,
                             const QString& hint, const QRect& geometry);

}  // namespace vilkora
