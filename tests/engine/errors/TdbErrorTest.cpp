#include "TdbError.h"

#include <gtest/gtest.h>

namespace tdb {
namespace {

TEST(TdbError, FormatsPlaceholdersInOrder) {
  EXPECT_EQ(TdbFormatError(2, {std::string("Qel.tdbt")}),
            "Error while reading from file \"Qel.tdbt\"");
  EXPECT_EQ(TdbFormatError(189, {int64_t{0}, int64_t{1}, int64_t{32764}}),
            "String type has a length of 0, which is outside the allowed range of 1 to 32764");
  EXPECT_EQ(TdbFormatError(19, {}), "Record not found");
}

TEST(TdbError, TextArgumentsShowControlCharactersAsEscapes) {
  // A collation name read from a damaged file: C0 controls, NUL, DEL and a C1 control
  // (U+0085 in UTF-8) around letters that stay, "ő" among them.
  const std::string name = std::string("Hu\x01n\0g", 6) + "\x7F\xC2\x85ő\t";
  EXPECT_EQ(TdbFormatError(138, {name}), "Collation \"Hu\\x01n\\x00g\\x7F\\u0085ő\\x09\" does not exist");
}

TEST(TdbError, MissingArgumentGivesTheUnformattedEntry) {
  EXPECT_EQ(TdbFormatError(44, {}), "Invalid error message: Type mismatch: %s");
}

TEST(TdbError, UnusedNumbersHaveNoText) {
  for (int code : {15, 17, 21, 24, 27, 39, 40, 62, 63, 96, 100, 131, 148, 163, 0, 191})
    EXPECT_TRUE(TdbErrorFormat(code).empty()) << code;
  EXPECT_EQ(TdbErrorFormat(190), "Ungültige Relationstabelle");
}

TEST(TdbError, ExceptionCarriesNumberAndMessage) {
  try {
    throw ETdbEngine(134);
  } catch (const ETdbEngine& e) {
    EXPECT_EQ(e.Code(), 134);
    EXPECT_EQ(TdbResult(e), -134);
    EXPECT_STREQ(e.what(),
                 "Table is of an unknown version (level > 6) or table file header is corrupt");
  }
  EXPECT_STREQ(ETdbEngine::WithMessage(38, "kept").what(), "kept");
}

// A result code raised again is the error kept behind it, message and arguments included, and
// only once; a code no kept error explains is raised by its number with the arguments given.
TEST(TdbError, AResultRaisedAgainIsTheErrorKeptBehindIt) {
  const auto raised = [](int result, std::initializer_list<TdbErrorArg> args = {}) -> std::string {
    try {
      TdbRaiseResult(result, args);
    } catch (const ETdbEngine& e) {
      EXPECT_EQ(e.Code(), -result);
      return e.what();
    }
    return "";
  };
  TdbKeepError(ETdbEngine(3, {std::string("Qel.tdbt")}));
  EXPECT_EQ(raised(-3), "Error while writing to file \"Qel.tdbt\"");
  EXPECT_EQ(raised(-3, {std::string("Qel!KOD.tdbi")}), "Error while writing to file \"Qel!KOD.tdbi\"");
  TdbKeepError(ETdbEngine(30, {std::string("KOD")}));
  EXPECT_EQ(raised(-19), "Record not found");
  EXPECT_EQ(raised(-30), "Invalid error message: Records must be unique with respect to \"%s\"");
}

}  // namespace
}  // namespace tdb
