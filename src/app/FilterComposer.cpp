/*
 * Turns the filter builder's box texts into the condition: ComposeFilterRow trims and maps one
 * row's texts, ComposeFilterLines makes non-empty rows into lines, and JoinFilterLines merges them
 * into one filter.
 */
#include "FilterComposer.h"

namespace vilkora {

namespace {

bool IsBlank(QChar c) {
  // Counts tab, newline and every other code up to U+0020 as a blank.
  return c.unicode() <= u' ';
}

QString Quoted(const QString& text) {
  return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString FieldPart(const QString& text) {
  if (text == QStringLiteral("Kód")) return QStringLiteral("KOD");
  if (text == QStringLiteral("Megnevezés")) return QStringLiteral("MEGNEV");
  if (text == QStringLiteral("Mértékegység")) return QStringLiteral("MEGYS");
  return text.isEmpty() ? QString() : Quoted(text);
}

QString ConnectivePart(const QString& text) {
  if (text == QStringLiteral("And") || text == QStringLiteral("Or")) return text;
  return text.isEmpty() ? QString() : Quoted(text);
}

}  // namespace

QString TrimBlanks(const QString& text) {
  qsizetype first = 0;
  qsizetype last = text.size();
  while (first < last && IsBlank(text[first])) ++first;
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.mid(first, last - first);
}

TFilterRowParts ComposeFilterRow(const TFilterRowTexts& row) {
  const QString field = TrimBlanks(row.Field);
  const QString op = TrimBlanks(row.Operator);
  const QString value = TrimBlanks(row.Value);
  TFilterRowParts parts;
  parts.Field = FieldPart(field);
  parts.Operator = op;
  // Example: field "Kód", operator "=" and a blank value give KOD = ''; with no operator, the
  // value box's untrimmed text stays.
  if (!value.isEmpty())
    parts.Value = Quoted(value);
  else
    parts.Value = !field.isEmpty() && !op.isEmpty() ? QStringLiteral("''") : row.Value;
  parts.Connective = ConnectivePart(TrimBlanks(row.Connective));
  return parts;
}

QStringList ComposeFilterLines(const QList<TFilterRowTexts>& rows) {
  QStringList lines;
  for (const TFilterRowTexts& row : rows) {
    const TFilterRowParts p = ComposeFilterRow(row);
    // A row with only blanks in its value box is not skipped, since its untrimmed text is kept.
    if ((p.Field + p.Operator + p.Value + p.Connective).isEmpty()) continue;
    lines << QStringList{p.Field, p.Operator, p.Value, p.Connective}.join(QLatin1Char(' '));
  }
  return lines;
}

QString JoinFilterLines(const QStringList& lines) {
  QString joined;
  // Double blanks inside a line survive; only each line's ends and the whole result are trimmed.
  for (const QString& line : lines) joined += TrimBlanks(line) + QLatin1Char(' ');
  return TrimBlanks(joined);
}

}  // namespace vilkora
