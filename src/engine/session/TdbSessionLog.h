// A session's log file. Off while the level is 0; switching to a level of 1..4 opens a new file
// "TdbLog<station>_01.txt" in the session's private directory after rotating the older ones
// (05 is deleted, 04..01 each move one number up), switching back to 0 closes it. A line is
// written when its level is at most the session's, and flushed at once, so a crash loses
// nothing that was logged.
//
// Line layout: date and time right-aligned in 12 characters, the level in 2, the subsystem text
// left-aligned in 20, the message; fields separated by one blank (a wider text keeps its width).
// Text is UTF-8.
//
// Owned by the session's services; used by the session's thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace tdb {

class TTdbSessionLog {
 public:
  static constexpr int kMaxLevel = 4;
  static constexpr int kFileCount = 5;  // TdbLog<station>_01 .. _05

  // "TdbLog%d_%.2d.txt"
  static std::string FileName(uint32_t station, int number);

  // Sets the level, clamped to 0..kMaxLevel. Going from 0 to a positive level rotates the
  // files in `directory` and opens a new one; when it cannot be created the level stays 0 and
  // engine error 3 is raised with its path. Going back to 0 writes the closing line and closes.
  void SetLevel(int level, const std::filesystem::path& directory, uint32_t station);
  int Level() const { return FLevel; }
  bool IsOpen() const { return FFile != nullptr; }

  // Writes one line when `level` is at most the log's level and the file is open.
  void Write(int level, std::string_view subsystem, std::string_view message);

 private:
  struct TFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };

  static void Rotate(const std::filesystem::path& directory, uint32_t station);

  std::unique_ptr<std::FILE, TFileCloser> FFile;
  int FLevel = 0;
};

}  // namespace tdb
