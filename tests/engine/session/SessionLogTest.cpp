/*
 * Tests the session log and the last-error holder that writes into it. TTdbSessionLog is switched
 * on and off by SetLevel with a directory and a station number. Opening rotates the station's
 * numbered files and writes an opening line, Write keeps only lines at or below the level, and
 * closing writes a closing line. TTdbLastError keeps the last engine error, whether set by code,
 * by ETdbEngine or with a compiler position, and logs most settings at level 2 through the log it
 * was built on. Lines and Body split a log file so that the tests compare only level, subsystem
 * and message.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TdbError.h"
#include "TdbLastError.h"
#include "TdbSessionLog.h"
#include "TempDir.h"

namespace tdb {
namespace {

constexpr uint32_t kStation = 4711;

// Splits on '\n' and expects every line to end with one; a trailing partial line fails the check
// and is dropped. For "a\nb\n", the loop yields {"a", "b"} and leaves start at 4, the text's size.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(text.substr(start, end - start));
  }
  EXPECT_EQ(start, text.size()) << "the last line is not complete";
  return lines;
}

// The line after the date and time: level, subsystem and message.
std::string Body(const std::string& line) {
  // The search for the space starts at index 12, so spaces inside the date and time are skipped.
  // The returned part keeps the padding before the level, as in " 1 Services".
  return line.substr(line.find(' ', 12) + 1);
}

TEST(SessionLogTest, OpensWithTheOpeningLineAndClosesWithTheClosingLine) {
  test::TTempDir dir;
  TTdbSessionLog log;
  // A nonzero level opens the station's first file, whose name FileName builds from the station
  // and the number 1.
  log.SetLevel(2, dir.Path(), kStation);
  EXPECT_TRUE(log.IsOpen());
  const std::string name = TTdbSessionLog::FileName(kStation, 1);
  EXPECT_EQ(name, "TdbLog4711_01.txt");

  log.Write(2, "Catalog", "shown");
  // Level 3 is above the log's level 2, so only the opening line and "shown" reach the file.
  log.Write(3, "Catalog", "above the level");
  // Flushed per line: the file holds both lines while the log is still open.
  const std::vector<std::string> open = Lines(dir.ReadFile(name));
  ASSERT_EQ(open.size(), 2u);
  EXPECT_EQ(Body(open[0]), " 1 Services             ZorudIV log file opened");
  EXPECT_EQ(Body(open[1]), " 2 Catalog              shown");
  EXPECT_GE(open[0].find(' ', 12), 12u) << "date and time take at least 12 characters";

  // Level 0 closes the log and writes the closing line. The later write is dropped because the log
  // is closed, which leaves three lines.
  log.SetLevel(0, dir.Path(), kStation);
  EXPECT_FALSE(log.IsOpen());
  log.Write(1, "Catalog", "after closing");
  const std::vector<std::string> closed = Lines(dir.ReadFile(name));
  ASSERT_EQ(closed.size(), 3u);
  EXPECT_EQ(Body(closed[2]), " 1 Services             ZorudIV log file closed");
}

TEST(SessionLogTest, LevelsAreClampedAndLevelZeroWritesNothing) {
  test::TTempDir dir;
  TTdbSessionLog log;
  // -3 is clamped to 0, so nothing opens and even a level-0 write creates no file.
  log.SetLevel(-3, dir.Path(), kStation);
  EXPECT_EQ(log.Level(), 0);
  EXPECT_FALSE(log.IsOpen());
  log.Write(0, "Services", "nothing is open");
  EXPECT_FALSE(std::filesystem::exists(dir.File(TTdbSessionLog::FileName(kStation, 1))));

  // 99 is clamped to kMaxLevel. The level-4 line is kept, which gives the opening line plus one.
  log.SetLevel(99, dir.Path(), kStation);
  EXPECT_EQ(log.Level(), TTdbSessionLog::kMaxLevel);
  log.Write(4, "Services", "level four");
  EXPECT_EQ(Lines(dir.ReadFile(TTdbSessionLog::FileName(kStation, 1))).size(), 2u);
}

TEST(SessionLogTest, OpeningRotatesFiveFilesAndDropsTheOldest) {
  test::TTempDir dir;
  // Files 1 to 5 already exist, each holding "old" and its number, so the shift of every file can
  // be checked.
  for (int number = 1; number <= 5; ++number) {
    dir.WriteFile(TTdbSessionLog::FileName(kStation, number), "old " + std::to_string(number));
  }
  // This file belongs to another station and must survive the rotation untouched.
  dir.WriteFile(TTdbSessionLog::FileName(kStation + 1, 1), "another station");

  TTdbSessionLog log;
  log.SetLevel(1, dir.Path(), kStation);
  // After opening, file n holds what file n - 1 held. The old file 5 is dropped rather than moved
  // to 6, and file 1 is new with only the opening line.
  for (int number = 2; number <= 5; ++number) {
    EXPECT_EQ(dir.ReadFile(TTdbSessionLog::FileName(kStation, number)),
              "old " + std::to_string(number - 1));
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File(TTdbSessionLog::FileName(kStation, 6))));
  EXPECT_EQ(Lines(dir.ReadFile(TTdbSessionLog::FileName(kStation, 1))).size(), 1u);
  EXPECT_EQ(dir.ReadFile(TTdbSessionLog::FileName(kStation + 1, 1)), "another station");
}

TEST(SessionLogTest, ALogThatCannotBeCreatedIsError3AndStaysOff) {
  test::TTempDir dir;
  const std::string missing = dir.File("no such directory");
  TTdbSessionLog log;
  try {
    // The directory does not exist, so creating the file throws error 3 with the full path in its
    // message. The log stays closed and its level falls back to 0.
    log.SetLevel(2, missing, kStation);
    FAIL() << "no error";
  } catch (const ETdbEngine& e) {
    EXPECT_EQ(e.Code(), 3);
    EXPECT_NE(std::string(e.what()).find(missing + "/TdbLog4711_01.txt"), std::string::npos)
        << e.what();
  }
  EXPECT_FALSE(log.IsOpen());
  EXPECT_EQ(log.Level(), 0);
}

// Members are built in declaration order, so FLog must stay above FError, which keeps a reference
// to it.
class LastErrorTest : public ::testing::Test {
 protected:
  std::vector<std::string> LogBodies() {
    std::vector<std::string> bodies;
    for (const std::string& line : Lines(FDir.ReadFile(TTdbSessionLog::FileName(kStation, 1)))) {
      bodies.push_back(Body(line));
    }
    return bodies;
  }

  test::TTempDir FDir;
  TTdbSessionLog FLog;
  TTdbLastError FError{FLog};
};

TEST_F(LastErrorTest, TheThreeWaysOfSetting) {
  EXPECT_EQ(FError.Code(), 0);
  // Set answers the negated code, the same form the table calls answer on failure.
  EXPECT_EQ(FError.Set(35, {"Qel"}), -35);
  EXPECT_EQ(FError.Code(), 35);
  EXPECT_EQ(FError.Message(), "A table named \"Qel\" is already open");

  EXPECT_EQ(FError.Set(ETdbEngine(37, {"x.db"})), -37);
  EXPECT_EQ(FError.Code(), 37);
  EXPECT_EQ(FError.Message(), "File not found or access denied: \"x.db\"");

  // The internal signal is never stored.
  EXPECT_EQ(FError.Set(kTdbInternalSignal), -kTdbInternalSignal);
  EXPECT_EQ(FError.Set(ETdbEngine(kTdbInternalSignal)), -kTdbInternalSignal);
  EXPECT_EQ(FError.Code(), 37);
  EXPECT_EQ(FError.Message(), "File not found or access denied: \"x.db\"");
}

TEST_F(LastErrorTest, ACompilerErrorCarriesItsPositionUntilTheNextError) {
  // The position holds unit, line text, line number and column. It stays until a setting without a
  // position clears it, as Set(19) does below, or until Clear resets everything.
  FError.Set(ETdbEngine(25, {"KOD >"}), TTdbErrorPosition{"Filter", "KOD >", 1, 6});
  EXPECT_EQ(FError.Code(), 25);
  EXPECT_EQ(FError.UnitName(), "Filter");
  EXPECT_EQ(FError.Line(), "KOD >");
  EXPECT_EQ(FError.LineNo(), 1);
  EXPECT_EQ(FError.Pos(), 6);

  FError.Set(19);
  EXPECT_EQ(FError.Line(), "");
  EXPECT_EQ(FError.Pos(), 0);

  FError.Set(ETdbEngine(25, {"A"}), TTdbErrorPosition{"Filter", "A", 1, 2});
  FError.Clear();
  EXPECT_EQ(FError.Code(), 0);
  EXPECT_EQ(FError.Message(), "");
  EXPECT_EQ(FError.Line(), "");
  EXPECT_EQ(FError.Pos(), 0);
}

TEST_F(LastErrorTest, EverySettingButRecordNotFoundIsLoggedAtLevel2) {
  FLog.SetLevel(2, FDir.Path(), kStation);
  // Of these four settings, 19 and the internal signal write nothing. The file therefore holds the
  // opening line, error 35 and error 123, whose ETdbEngine message comes out prefixed with
  // "Exception: ".
  FError.Set(35, {"Qel"});
  FError.Set(19);
  FError.Set(kTdbInternalSignal);
  FError.Set(ETdbEngine(123, {"boom"}));
  const std::vector<std::string> bodies = LogBodies();
  ASSERT_EQ(bodies.size(), 3u);
  EXPECT_EQ(bodies[1], " 2 Error 35             A table named \"Qel\" is already open");
  EXPECT_EQ(bodies[2], " 2 Error 123            Exception: boom");
}

TEST_F(LastErrorTest, ErrorsAreNotLoggedBelowLevel2) {
  // At level 1 the error lines are dropped, and only the opening line remains.
  FLog.SetLevel(1, FDir.Path(), kStation);
  FError.Set(35, {"Qel"});
  EXPECT_EQ(LogBodies().size(), 1u);
}

}  // namespace
}  // namespace tdb
