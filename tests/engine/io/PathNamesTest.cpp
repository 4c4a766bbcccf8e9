/*
 * Checks the name helpers against concrete cases: Resolve joins a path to a base directory as pure
 * string work, LocateExisting finds real files in a TTempDir whose spelling differs only by case,
 * and MatchesWildcard and SameNameIgnoringCase compare names without regard to case across
 * scripts. The cases fix the edge behaviour a change must keep: where '..' stops, what an empty
 * base or path yields, and that an exact spelling wins over a case-insensitive match.
 */
#include "dwPathNames.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TempDir.h"

namespace tdb::pathnames {
namespace {

TEST(PathNames, ResolvesAgainstTheBaseDirectory) {
  struct Case {
    const char* base;
    const char* path;
    const char* expected;
  };
  // Leading '..' steps each climb one directory and stop at the root ('/db/sub' plus three of them
  // gives '/x.dat'), while with an empty base they are kept as written. A '..' after a name stays
  // in the result, and an empty path yields the base with a trailing slash.
  const Case cases[] = {
      {"/db/sub", "x.dat", "/db/sub/x.dat"},
      {"/db/sub", "./x.dat", "/db/sub/x.dat"},
      {"/db/sub", "../x.dat", "/db/x.dat"},
      {"/db/sub", "../../x.dat", "/x.dat"},
      {"/db/sub", "../../../x.dat", "/x.dat"},
      {"/db/sub/", "x.dat", "/db/sub/x.dat"},
      {"/db/sub", "/y.dat", "/y.dat"},
      {"/db/sub", "", "/db/sub/"},
      {"/", "x.dat", "/x.dat"},
      {"", "x.dat", "x.dat"},
      {"", "../x.dat", "../x.dat"},
      {"/db/sub", "dir/../x.dat", "/db/sub/dir/../x.dat"},
  };
  // All cases share one EXPECT, so the streamed base and path name the failing row.
  for (const Case& c : cases) EXPECT_EQ(Resolve(c.base, c.path), c.expected) << c.base << " + " << c.path;
}

TEST(PathNames, NamesMatchExactlyFirstThenIgnoringCase) {
  test::TTempDir dir;
  std::filesystem::create_directory(dir.File("Adatok"));
  dir.WriteFile("Adatok/Qel.tdbt", "a");
  dir.WriteFile("Adatok/ÁRVÍZ.dat", "b");
  // The lower-case 'adatok' still finds the directory 'Adatok', so every component of the path is
  // matched ignoring case, not only the last name.
  EXPECT_EQ(LocateExisting(dir.File("adatok/QEL.TDBT")), dir.File("Adatok/Qel.tdbt"));
  EXPECT_EQ(LocateExisting(dir.File("ADATOK/árvíz.DAT")), dir.File("Adatok/ÁRVÍZ.dat"));
  EXPECT_EQ(LocateExisting(dir.File("adatok/new.dat")), dir.File("Adatok/new.dat"))
      << "a missing last name keeps its spelling under the located directory";
  // Both 'qel.tdbt' and 'Qel.tdbt' now exist, and each exact spelling must find its own file
  // rather than whichever one matches ignoring case.
  dir.WriteFile("Adatok/qel.tdbt", "c");
  EXPECT_EQ(LocateExisting(dir.File("Adatok/qel.tdbt")), dir.File("Adatok/qel.tdbt"));
  EXPECT_EQ(LocateExisting(dir.File("Adatok/Qel.tdbt")), dir.File("Adatok/Qel.tdbt"));
}

TEST(PathNames, WildcardsIgnoreCase) {
  EXPECT_TRUE(MatchesWildcard("Qel.TDBT", "*.tdbt"));
  EXPECT_TRUE(MatchesWildcard("Qel.tdbt", "q?l.*"));
  // '*.*' matches a name with no dot at all, so the dot in this pattern does not require one in
  // the name.
  EXPECT_TRUE(MatchesWildcard("noext", "*.*"));
  // '*' can absorb dots: against 'a.b.c' it takes 'a.b'.
  EXPECT_TRUE(MatchesWildcard("a.b.c", "*.c"));
  EXPECT_FALSE(MatchesWildcard("Qel.tdbi", "*.tdbt"));
  EXPECT_FALSE(MatchesWildcard("Qe", "Q?l"));
  EXPECT_TRUE(MatchesWildcard("Őz.dat", "ő*"));
  EXPECT_TRUE(SameNameIgnoringCase("LEÍRÁS.PDF", "Leírás.pdf"));
  EXPECT_FALSE(SameNameIgnoringCase("a\xff", "A\xfe")) << "invalid bytes compare as they are";
}

TEST(PathNames, CaseFoldingCoversEveryScript) {
  struct TCase {
    const char* A;
    const char* B;
    bool Same;
  };
  // The ß case makes names of different byte lengths equal, so no comparison may stop early on a
  // length difference.
  for (const TCase& c : {TCase{"ΑΡΧΕΙΟ.tdbt", "αρχειο.TDBT", true},      // Greek
                         TCase{"ΟΔΟΣ.dat", "οδος.dat", true},              // final sigma
                         TCase{"ТАБЛИЦА.tdbt", "таблица.tdbt", true},      // Cyrillic
                         TCase{"ЂЕРАМ.dat", "ђерам.dat", true},            // Serbian Cyrillic
                         TCase{"ǅUBRE.dat", "ǆubre.dat", true},            // titlecase digraph
                         TCase{"STRASSE.dat", "straße.dat", true},         // folding that grows
                         TCase{"ΑΡΧΕΙΟ.tdbt", "αρχειο.tdbx", false},
                         TCase{"ТАБЛИЦА.tdbt", "TАБЛИЦА.tdbt", false}}) {  // Latin T is no Т
    SCOPED_TRACE(std::string(c.A) + " / " + c.B);
    EXPECT_EQ(SameNameIgnoringCase(c.A, c.B), c.Same);
  }
  test::TTempDir dir;
  dir.WriteFile("Ψηφία.tdbt", "g");
  // The request spells the accented capital, yet the lower-case file on disk is found, so
  // LocateExisting folds Greek as SameNameIgnoringCase does.
  EXPECT_EQ(LocateExisting(dir.File("ΨΗΦΊΑ.TDBT")), dir.File("Ψηφία.tdbt"));
  EXPECT_TRUE(MatchesWildcard("Таблица.tdbt", "ТАБ*"));
}

}  // namespace
}  // namespace tdb::pathnames
