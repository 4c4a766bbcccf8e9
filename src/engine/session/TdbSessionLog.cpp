/*
 * Keeps a session's log as numbered text files. SetLevel either rotates the older files and opens
 * a fresh _01, or writes a closing line and closes the file. Write appends one timestamped line
 * and flushes it, but only when its level is within the current level.
 */
#include "TdbSessionLog.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <system_error>

#include "TdbError.h"

namespace tdb {

namespace {

constexpr std::string_view kOpenedText = "ZorudIV log file opened";
constexpr std::string_view kClosedText = "ZorudIV log file closed";
constexpr std::string_view kServicesSubsystem = "Services";

std::string Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  // localtime_r fills a caller-owned tm, so threads share no static buffer; the formatted time is
  // 19 characters and fits in 32.
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

}  // namespace

std::string TTdbSessionLog::FileName(uint32_t station, int number) {
  char name[48];
  // "%.2d" pads to two digits: station 7, number 3 gives "TdbLog7_03.txt".
  std::snprintf(name, sizeof name, "TdbLog%d_%.2d.txt", static_cast<int>(station), number);
  return name;
}

void TTdbSessionLog::Rotate(const std::filesystem::path& directory, uint32_t station) {
  // A file that is missing or cannot be moved is no reason to stay without a log: the new file
  // decides, so failures here are ignored.
  std::error_code ignored;
  // The last file is deleted first, and the loop runs downward, so each rename targets a name
  // already vacated.
  std::filesystem::remove(directory / FileName(station, kFileCount), ignored);
  for (int number = kFileCount - 1; number >= 1; --number) {
    std::filesystem::rename(directory / FileName(station, number),
                            directory / FileName(station, number + 1), ignored);
  }
}

void TTdbSessionLog::SetLevel(int level, const std::filesystem::path& directory, uint32_t station) {
  level = std::clamp(level, 0, kMaxLevel);
  if (level == 0) {
    if (FFile) {
      // Written while FLevel is still positive, so the level-1 line passes Write's filter.
      Write(1, kServicesSubsystem, kClosedText);
      FFile.reset();
    }
    FLevel = 0;
    return;
  }
  if (!FFile) {
    Rotate(directory, station);
    const std::filesystem::path path = directory / FileName(station, 1);
    FFile.reset(std::fopen(path.c_str(), "w"));
    if (!FFile) throw ETdbEngine(3, {path.string()});
    // Set before the opening line so it passes Write's filter; a failed fopen throws before this,
    // leaving the level at 0.
    FLevel = level;
    Write(1, kServicesSubsystem, kOpenedText);
    return;
  }
  // Already open: only the level changes, with no rotation or new file.
  FLevel = level;
}

void TTdbSessionLog::Write(int level, std::string_view subsystem, std::string_view message) {
  if (!FFile || level > FLevel) return;
  // Widths are minimums: the 19-character time overflows its 12 and pushes later fields right.
  std::fprintf(FFile.get(), "%12s %2d %-20.*s %.*s\n", Now().c_str(), level,
               static_cast<int>(subsystem.size()), subsystem.data(),
               static_cast<int>(message.size()), message.data());
  std::fflush(FFile.get());
}

}  // namespace tdb
