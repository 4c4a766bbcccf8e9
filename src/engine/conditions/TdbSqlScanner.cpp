/*
 * Turns condition text into tokens one at a time: Next skips blanks and comments, records where
 * the token starts, then dispatches on its first character to ReadName, ReadNumber, ReadQuoted or
 * a fixed symbol, leaving the token in FToken and the read position in FPos. Identifiers are then
 * looked up in the sorted keyword table, so a keyword is recognised in any ASCII letter case.
 * Every reading error goes through FailAt, which turns a text position into a 1-based row and
 * column plus the text of that line and throws ESqlParser. TokenTypeName and Expected build the
 * texts those errors name.
 */
#include "TdbSqlScanner.h"

#include <algorithm>
#include <array>
#include <utility>

#include "TdbText.h"

namespace tdb {

namespace {

using T = TSqlTokenType;

// Engine error numbers: kCharacterNotAllowed is raised with the offending character,
// kTokenExpected with the expected text and the found text.
constexpr int kCharacterNotAllowed = 45;
constexpr int kTokenExpected = 56;

struct TKeyword {
  std::u16string_view Text;
  TSqlTokenType Type;
};

// Sorted by text. NUMERIC reads as NULL: it has no token of its own.
constexpr std::array<TKeyword, 92> kKeywords{{
    {u"ACTION", T::sttAction}, {u"ADD", T::sttAdd}, {u"ALL", T::sttAll}, {u"ALTER", T::sttAlter},
    {u"AND", T::sttAnd}, {u"ANY", T::sttAny}, {u"AS", T::sttAs}, {u"ASC", T::sttAsc},
    {u"ASCENDING", T::sttAsc}, {u"AT", T::sttAt}, {u"BETWEEN", T::sttBetween}, {u"BOTH", T::sttBoth},
    {u"BY", T::sttBy}, {u"CASCADE", T::sttCascade}, {u"CASE", T::sttCase}, {u"CHECK", T::sttCheck},
    {u"COLLATE", T::sttCollate}, {u"COLUMN", T::sttColumn}, {u"CONSTRAINT", T::sttConstraint},
    {u"CONTAINING", T::sttContaining}, {u"CONTAINS", T::sttContains}, {u"CORRESPONDING", T::sttCorresponding},
    {u"CREATE", T::sttCreate}, {u"CROSS", T::sttCross}, {u"DAT", T::sttDat}, {u"DEFAULT", T::sttDefault},
    {u"DELETE", T::sttDelete}, {u"DESC", T::sttDesc}, {u"DESCENDING", T::sttDesc},
    {u"DICTIONARY", T::sttDictionary}, {u"DISTINCT", T::sttDistinct}, {u"DIV", T::sttDiv},
    {u"DROP", T::sttDrop}, {u"ELSE", T::sttElse}, {u"ENCRYPTION", T::sttEncryption}, {u"END", T::sttEnd_},
    {u"ESCAPE", T::sttEscape}, {u"EXCEPT", T::sttExcept}, {u"EXISTS", T::sttExists}, {u"FALSE", T::sttFalse},
    {u"FOR", T::sttFor}, {u"FOREIGN", T::sttForeign}, {u"FROM", T::sttFrom}, {u"FULL", T::sttFull},
    {u"FULLTEXTINDEX", T::sttFullTextIndex}, {u"GROUP", T::sttGroup}, {u"HAS", T::sttHas},
    {u"HAVING", T::sttHaving}, {u"IN", T::sttIn}, {u"INDEX", T::sttIndex}, {u"INNER", T::sttInner},
    {u"INSERT", T::sttInsert}, {u"INTERSECT", T::sttIntersect}, {u"INTO", T::sttInto}, {u"IS", T::sttIs},
    {u"JOIN", T::sttJoin}, {u"KEY", T::sttKey}, {u"LEADING", T::sttLeading}, {u"LEFT", T::sttLeft},
    {u"LEVEL", T::sttLevel}, {u"LIKE", T::sttLike}, {u"MOD", T::sttMod}, {u"MODIFY", T::sttModify},
    {u"NO", T::sttNo}, {u"NOT", T::sttNot}, {u"NULL", T::sttNull}, {u"NUMERIC", T::sttNull},
    {u"ON", T::sttOn}, {u"OR", T::sttOr}, {u"ORDER", T::sttOrder}, {u"OUTER", T::sttOuter},
    {u"PASSWORD", T::sttPassword}, {u"PRECISION", T::sttPrecision}, {u"PRIMARY", T::sttPrimary},
    {u"REFERENCES", T::sttReferences}, {u"RENAME", T::sttRename}, {u"RIGHT", T::sttRight},
    {u"SELECT", T::sttSelect}, {u"SET", T::sttSet}, {u"SOME", T::sttSome}, {u"TABLE", T::sttTable},
    {u"THEN", T::sttThen}, {u"TO", T::sttTo}, {u"TOP", T::sttTop}, {u"TRAILING", T::sttTrailing},
    {u"TRUE", T::sttTrue}, {u"UNION", T::sttUnion}, {u"UNIQUE", T::sttUnique}, {u"UPDATE", T::sttUpdate},
    {u"VALUES", T::sttValues}, {u"WHEN", T::sttWhen}, {u"WHERE", T::sttWhere},
}};

// Binary search over kKeywords, so the table must stay sorted by UTF-16 code unit order; an entry
// out of place is simply not found. The caller passes text that is already upper-cased, so the
// match is exact.
const TKeyword* FindKeyword(std::u16string_view upper) {
  const auto* it = std::lower_bound(kKeywords.begin(), kKeywords.end(), upper,
                                    [](const TKeyword& k, std::u16string_view t) { return k.Text < t; });
  return it != kKeywords.end() && it->Text == upper ? &*it : nullptr;
}

// Only a to z are upper-cased; umlauts stay as they are, which is enough because no keyword
// contains them.
std::u16string AsciiUpper(std::u16string_view text) {
  std::u16string upper(text);
  for (char16_t& c : upper)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return upper;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Only these four count as blanks; any other control character reaches Next and fails there as not
// allowed.
bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

}  // namespace

std::string TokenTypeName(TSqlTokenType type) {
  switch (type) {
    case T::sttEnd: return "<end of statement>";
    case T::sttIdentifier: return "<identifier>";
    case T::sttNumber: return "<number>";
    case T::sttString: return "<string>";
    case T::sttQuotedName: case T::sttParameter: return "<name of table, index, column etc.>";
    case T::sttLeftParen: return "(";
    case T::sttRightParen: return ")";
    case T::sttComma: return ",";
    case T::sttDot: return ".";
    case T::sttSemicolon: return ";";
    case T::sttAsterisk: return "*";
    case T::sttPlus: return "+";
    case T::sttMinus: return "-";
    case T::sttDivide: return "/";
    case T::sttMod: return "%";
    case T::sttEqual: return "=";
    case T::sttLess: return "<";
    case T::sttLessOrEqual: return "<=";
    case T::sttUnequal: return "!=";
    case T::sttGreater: return ">";
    case T::sttGreaterOrEqual: return ">=";
    case T::sttExclamation: return "!";
    default: break;
  }
  // The first entry with the type wins, so a type with two spellings is named by the one that
  // sorts first: sttAsc gives ASC, sttDesc gives DESC, sttNull gives NULL. sttMod never gets here;
  // the switch names it "%" although the keyword MOD also produces it.
  for (const TKeyword& keyword : kKeywords)
    if (keyword.Type == type) return Utf16ToUtf8(keyword.Text);
  return "?";
}

TSqlScanner::TSqlScanner(std::u16string_view text, char16_t decimalSeparator)
    : FText(text), FDecimalSeparator(decimalSeparator) {}

// Letters and the six umlauts start a name; digits, ß, "-" and "_" may only follow. Because "-" is
// a name character, "a-b" and "x--1" each read as one identifier, not as an operator or a comment.
bool TSqlScanner::IsIdentifierStart(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'ä' || c == u'ö' || c == u'ü' ||
         c == u'Ä' || c == u'Ö' || c == u'Ü';
}

bool TSqlScanner::IsIdentifierChar(char16_t c) {
  return IsIdentifierStart(c) || IsDigit(c) || c == u'ß' || c == u'-' || c == u'_';
}

void TSqlScanner::FailAt(size_t pos, const ETdbEngine& error) const {
  pos = std::min(pos, FText.size());
  // The row starts after the last newline before pos; searching from pos - 1 lets a token right
  // after a newline begin its own row. Example: in "a\nbc" with pos 3 the newline is at 1, so from
  // is 2, the row is 2, the column is 2 and the line is "bc".
  const size_t lineStart = FText.find_last_of(u'\n', pos == 0 ? 0 : pos - 1);
  const size_t from = (lineStart == std::u16string_view::npos || pos == 0) ? 0 : lineStart + 1;
  // The reported line stops at the first CR or LF, so a CRLF ending is not part of it.
  const size_t to = std::min(FText.find_first_of(u"\r\n", from), FText.size());
  const auto row = static_cast<int32_t>(1 + std::count(FText.begin(), FText.begin() + static_cast<ptrdiff_t>(from), u'\n'));
  throw ESqlParser(error, row, static_cast<int32_t>(pos - from + 1), std::u16string(FText.substr(from, to - from)));
}

void TSqlScanner::Fail(const ETdbEngine& error) const { FailAt(FToken.Pos, error); }

// Tokens that carry text are shown by that text (a string without its quotes, a parameter without
// its colon), all others by TokenTypeName.
void TSqlScanner::Expected(const std::string& expected) const {
  std::string found;
  switch (FToken.Type) {
    case T::sttIdentifier: case T::sttNumber: case T::sttString: case T::sttQuotedName: case T::sttParameter:
      found = Utf16ToUtf8(FToken.Text);
      break;
    default:
      found = TokenTypeName(FToken.Type);
  }
  Fail(ETdbEngine(kTokenExpected, {expected, found}));
}

void TSqlScanner::SkipBlanksAndComments() {
  while (FPos < FText.size()) {
    const char16_t c = FText[FPos];
    const char16_t d = FPos + 1 < FText.size() ? FText[FPos + 1] : 0;
    if (IsBlank(c)) {
      ++FPos;
    } else if ((c == u'-' && d == u'-') || (c == u'/' && d == u'/')) {
      FPos = std::min(FText.find(u'\n', FPos), FText.size());
    } else if (c == u'/' && d == u'*') {
      const size_t end = FText.find(u"*/", FPos + 2);
      FPos = end == std::u16string_view::npos ? FText.size() : end + 2;
    } else {
      return;
    }
  }
}

void TSqlScanner::Next() {
  SkipBlanksAndComments();
  // Set after skipping, so errors point at the token itself rather than at the blanks before it.
  FToken.Pos = FPos;
  FToken.Text.clear();
  // At the end the type is sttEnd with the same wording TokenTypeName uses, and every further call
  // gives sttEnd again.
  if (FPos >= FText.size()) {
    FToken.Type = T::sttEnd;
    FToken.Text = u"<end of statement>";
    return;
  }
  const char16_t c = FText[FPos];
  const char16_t d = FPos + 1 < FText.size() ? FText[FPos + 1] : 0;
  auto symbol = [&](TSqlTokenType type, size_t length) {
    FToken.Type = type;
    FToken.Text = std::u16string(FText.substr(FPos, length));
    FPos += length;
  };
  if (IsIdentifierStart(c)) {
    ReadName(FPos, T::sttIdentifier);
    // The keyword match uses an upper-cased copy, while FToken.Text keeps the spelling as written.
    if (const TKeyword* keyword = FindKeyword(AsciiUpper(FToken.Text))) FToken.Type = keyword->Type;
    return;
  }
  if (IsDigit(c)) return ReadNumber();
  switch (c) {
    // Single quotes give a string, double quotes and brackets a quoted name; only the two quote
    // forms accept a doubled closing character inside. A "$" name is read from the character after
    // the dollar sign.
    case u'\'': return ReadQuoted(u'\'', true, T::sttString);
    case u'"': return ReadQuoted(u'"', true, T::sttQuotedName);
    case u'[': return ReadQuoted(u']', false, T::sttQuotedName);
    case u'$': return ReadName(FPos + 1, T::sttQuotedName);
    case u':':
      // A colon must be followed by a name start, else the error points at the colon; the
      // parameter's text excludes the colon.
      if (!IsIdentifierStart(d)) FailAt(FPos, ETdbEngine(kCharacterNotAllowed, {std::string(":")}));
      return ReadName(FPos + 1, T::sttParameter);
    case u'(': return symbol(T::sttLeftParen, 1);
    case u')': return symbol(T::sttRightParen, 1);
    case u',': return symbol(T::sttComma, 1);
    case u'.': return symbol(T::sttDot, 1);
    case u';': return symbol(T::sttSemicolon, 1);
    case u'*': return symbol(T::sttAsterisk, 1);
    case u'+': return symbol(T::sttPlus, 1);
    case u'-': return symbol(T::sttMinus, 1);
    case u'/': return symbol(T::sttDivide, 1);
    case u'%': return symbol(T::sttMod, 1);
    case u'=': return symbol(T::sttEqual, 1);
    case u'<':
      if (d == u'=') return symbol(T::sttLessOrEqual, 2);
      // "<>" and "!=" both give sttUnequal; a lone "!" is a token of its own.
      if (d == u'>') return symbol(T::sttUnequal, 2);
      return symbol(T::sttLess, 1);
    case u'>': return d == u'=' ? symbol(T::sttGreaterOrEqual, 2) : symbol(T::sttGreater, 1);
    case u'!': return d == u'=' ? symbol(T::sttUnequal, 2) : symbol(T::sttExclamation, 1);
    case u'|':
      // A doubled bar is read as sttPlus, so "||" reaches the parser as "+"; a single "|" falls
      // through to the not-allowed error.
      if (d == u'|') return symbol(T::sttPlus, 2);
      break;
    default:
      break;
  }
  FailAt(FPos, ETdbEngine(kCharacterNotAllowed, {Utf16ToUtf8(std::u16string(1, c))}));
}

// Starting at `from` lets "$" and ":" names skip their sign, while the token's Pos still points at
// the sign.
void TSqlScanner::ReadName(size_t from, TSqlTokenType type) {
  size_t end = from;
  while (end < FText.size() && IsIdentifierChar(FText[end])) ++end;
  FToken.Type = type;
  FToken.Text = std::u16string(FText.substr(from, end - from));
  FPos = end;
}

void TSqlScanner::ReadQuoted(char16_t close, bool doubling, TSqlTokenType type) {
  size_t pos = FPos + 1;
  std::u16string text;
  for (;;) {
    // Unterminated: the current token becomes sttEnd at the end of the text before the throw, and
    // the error reports the closing character as expected at the end of the statement.
    if (pos >= FText.size()) {
      FPos = FText.size();
      FToken.Type = T::sttEnd;
      FToken.Pos = FPos;
      FailAt(FPos, ETdbEngine(kTokenExpected, {Utf16ToUtf8(std::u16string(1, close)), std::string("<end of statement>")}));
    }
    const char16_t c = FText[pos++];
    if (c != close) {
      text += c;
    } else if (doubling && pos < FText.size() && FText[pos] == close) {
      text += c;
      ++pos;
    } else {
      break;
    }
  }
  FToken.Type = type;
  FToken.Text = std::move(text);
  FPos = pos;
}

void TSqlScanner::ReadNumber() {
  size_t end = FPos;
  auto isNumberChar = [&](char16_t c) {
    // Besides digits a number may hold ".", ":", "_" and the local separator, so "12:30" or
    // "1_000" is one token whose form is not checked here. With a comma as local separator, "1,5,"
    // first reads as "1,5," and the trimming below gives the last comma back.
    return IsDigit(c) || c == u'.' || c == u':' || c == u'_' || (FDecimalSeparator != 0 && c == FDecimalSeparator);
  };
  while (end < FText.size() && isNumberChar(FText[end])) ++end;
  // A trailing "," belongs to a list, not to the number.
  while (end > FPos + 1 && FText[end - 1] == u',') --end;
  // An exponent is taken only when E is followed by digits, optionally signed: "2e-3" is one
  // number, while in "2ex" the E is left over and rejected by the next check.
  if (end < FText.size() && (FText[end] == u'E' || FText[end] == u'e')) {
    size_t digits = end + 1;
    if (digits < FText.size() && (FText[digits] == u'+' || FText[digits] == u'-')) ++digits;
    if (digits < FText.size() && IsDigit(FText[digits])) {
      end = digits;
      while (end < FText.size() && IsDigit(FText[end])) ++end;
    }
  }
  // A number may not run straight into a name character, so "12abc" fails at the a instead of
  // splitting into a number and an identifier.
  if (end < FText.size() && IsIdentifierChar(FText[end]))
    FailAt(end, ETdbEngine(kCharacterNotAllowed, {Utf16ToUtf8(std::u16string(1, FText[end]))}));
  FToken.Type = T::sttNumber;
  FToken.Text = std::u16string(FText.substr(FPos, end - FPos));
  FPos = end;
}

}  // namespace tdb
