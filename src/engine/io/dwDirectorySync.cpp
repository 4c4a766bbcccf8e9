/*
 * Keeps a process-wide, mutex-guarded set of directory paths. NoteChangeOf adds the directory of a
 * file path; SyncChanged fsyncs the noted directories and removes them one by one, stopping at the
 * first failure.
 */
#include "dwDirectorySync.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <set>

namespace tdb::directorysync {

namespace {

std::mutex gMutex;
std::set<std::string> gChanged;

std::string DirectoryOf(const std::string& filePath) {
  const size_t slash = filePath.rfind('/');
  // A bare name lies in the current directory, and a file right under the root gives "/" rather
  // than an empty path.
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : filePath.substr(0, slash);
}

}  // namespace

void NoteChangeOf(const std::string& filePath) {
  std::lock_guard<std::mutex> guard(gMutex);
  gChanged.insert(DirectoryOf(filePath));
}

bool SyncChanged(int& error) {
  std::lock_guard<std::mutex> guard(gMutex);
  for (auto dir = gChanged.begin(); dir != gChanged.end();) {
    const int fd = ::open(dir->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {  // gone with everything in it: nothing to keep
      dir = gChanged.erase(dir);
      continue;
    }
    // The loop stops here. The failed directory and any not yet reached stay in the set for a
    // later call.
    if (fd < 0 || ::fsync(fd) != 0) {
      error = errno;
      if (fd >= 0) ::close(fd);
      return false;
    }
    ::close(fd);
    dir = gChanged.erase(dir);
  }
  return true;
}

}  // namespace tdb::directorysync
