// The filter builder's condition text, composed from the texts of its boxes: a row of field,
// operator, value and connective becomes one line "field operator value connective", its parts
// joined by single blanks (an empty part leaves a double blank, a row without connective ends
// in a blank). The builder does not check the condition; the engine compiles it.
#pragma once

#include <QString>
#include <QStringList>

namespace vilkora {

// The texts of one row's four boxes, as typed or chosen.
struct TFilterRowTexts {
  QString Field;
  QString Operator;
  QString Value;
  QString Connective;
};

// The parts one row contributes:
// - field: "Kód", "Megnevezés", "Mértékegység" give the column names KOD, MEGNEV, MEGYS; any
//   other text is quoted as it is ('text'), an empty one gives nothing;
// - operator: the text as it is;
// - value: quoted ('text', inner quotes not doubled); an empty value gives '' when the row has a
//   field and an operator, otherwise the box's text unchanged (blanks stay);
// - connective: "And" and "Or" as they are, any other text quoted, an empty one nothing.
// "Text" means the box's text without leading and trailing blanks (control characters count as
// blanks).
struct TFilterRowParts {
  QString Field;
  QString Operator;
  QString Value;
  QString Connective;
};
TFilterRowParts ComposeFilterRow(const TFilterRowTexts& row);

// The condition text box's lines for the rows: one line per row whose parts are not all empty.
QStringList ComposeFilterLines(const QList<TFilterRowTexts>& rows);

// The filter handed to the table: every line stripped of its leading and trailing blanks and
// followed by one blank, and the whole stripped again.
QString JoinFilterLines(const QStringList& lines);

// Text without leading and trailing characters at or below the blank.
QString TrimBlanks(const QString& text);

}  // namespace vilkora
