/*
 * Implements the file system with POSIX calls, using the process-wide open-file registry for every
 * open, close, lock and handle check; the registry's descriptors are the handles. Names are
 * resolved against the base directory and then matched case-insensitively through Locate, so
 * creating, opening, deleting and renaming reach an existing entry however its case is written.
 * Most failures store a per-thread last-error value and return -1, 0 or false, but GetFileSize and
 * SetFileSize throw EInOutError. Creating, deleting and renaming note the changed directories, and
 * a later FlushFile syncs them.
 */
#include "dwOSFileSystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "dwDirectorySync.h"
#include "dwFileErrors.h"
#include "dwOpenFileRegistry.h"
#include "dwPathNames.h"

namespace tdb {

namespace {

// Per thread, so one thread's failure never overwrites the code another thread is about to read
// with GetLastError.
thread_local int tLastError = 0;

// Maps the two errno values callers test by name to the file-system codes; any other errno is
// passed through unchanged.
int ErrorFromErrno(int code) {
  if (code == ENOENT) return kErrorFileNotFound;
  if (code == EEXIST) return kErrorAlreadyExists;
  return code;
}

// Deleting a file whose name others keep handing on to new files: how often the hold follows
// the name before the deletion gives up.
constexpr int kDeleteAttempts = 100;

// Whether the path names the file open under the handle (the same device and inode).
bool NamesHandle(const std::string& path, int32_t handle) {
  // True only when the handle is still registered and both stats succeed with the same device and
  // inode. A name that now points to another file, or to nothing, gives false.
  TdwOpenFileRegistry::THandleInfo info;
  int error = 0;
  struct stat named {}, opened {};
  return TdwOpenFileRegistry::Instance().Lookup(handle, info, error) &&
         stat(path.c_str(), &named) == 0 && fstat(info.Fd, &opened) == 0 &&
         named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// Keeps the error for GetLastError and gives the operation's failure answer.
template <class T>
T Failed(int errorCode, T answer) {
  // Lets a failure path be written as `return ok || Failed(code, false)`: a true left side skips
  // the store, and a false one stores the code and still answers false.
  tLastError = errorCode;
  return answer;
}

// stat follows links. Only when it fails does lstat describe the link itself, so a dangling link
// is reported as a non-regular entry. If both fail, the entry carries just its name.
TdwFindFileRec::TEntry DescribeEntry(const std::string& path, const std::string& name) {
  TdwFindFileRec::TEntry entry;
  entry.Name = name;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0) return entry;
  if (S_ISDIR(st.st_mode)) {
    entry.Attr |= faDirectory;
  } else if (!S_ISREG(st.st_mode)) {
    entry.Attr |= faSystem;  // dangling links land here too: lstat reports a link
  } else {
    // Size is filled only for regular files, so directories and system entries keep the entry's
    // default size.
    entry.Size = static_cast<int64_t>(st.st_size);
  }
  if (!name.empty() && name.front() == '.') entry.Attr |= faHidden;
  if ((st.st_mode & S_IWUSR) == 0) entry.Attr |= faReadOnly;
  // The modification time in seconds, cut to 32 bits.
  entry.Time = static_cast<uint32_t>(st.st_mtime);
  return entry;
}

// FindHandle is the index of the next entry to hand out. Callers check it against FindData's size
// first, as FindNextFile does.
void TakeNext(TdwFindFileRec& rec) {
  const TdwFindFileRec::TEntry& entry = rec.FindData[rec.FindHandle++];
  rec.Name = entry.Name;
  rec.Attr = entry.Attr;
  rec.Size = entry.Size;
  rec.Time = entry.Time;
}

}  // namespace

// Stores the code for the calling thread only.
void TdwOSFileSystem::SetLastError(int errorCode) { tLastError = errorCode; }

int TdwOSFileSystem::GetLastError() { return tLastError; }

std::string TdwOSFileSystem::ExpandFileName(const std::string& fileName) {
  return pathnames::Resolve(FBaseDirectory, fileName);
}

std::string TdwOSFileSystem::Locate(const std::string& fileName) {
  return pathnames::LocateExisting(ExpandFileName(fileName));
}

// Always opens read-write and exclusive. mustBeNew fails if the name exists, and otherwise an
// existing file is emptied. The registry checks sharing before it truncates, so a file that is
// open elsewhere is refused and left intact.
int32_t TdwOSFileSystem::Create(const std::string& filePath, bool mustBeNew) {
  int error = 0;
  const std::string path = Locate(filePath);
  const int32_t handle = TdwOpenFileRegistry::Instance().Open(
      path, fmOpenReadWrite, fmShareExclusive,
      mustBeNew ? TdwOpenFileRegistry::TCreation::crCreateNew
                : TdwOpenFileRegistry::TCreation::crCreateOrEmpty,
      error);
  if (handle < 0) return Failed(error, -1);
  // Records the directory whose entries may have changed, so FlushFile can fsync it.
  directorysync::NoteChangeOf(path);
  return handle;
}

int32_t TdwOSFileSystem::CreateFile(const std::string& filePath) { return Create(filePath, false); }

int32_t TdwOSFileSystem::CreateNewFile(const std::string& filePath) {
  return Create(filePath, true);
}

int32_t TdwOSFileSystem::OpenFile(const std::string& filePath, uint32_t mode) {
  // Only the sharing bits of the mode are kept here, and only the access bits are passed to the
  // registry.
  uint32_t share = mode & kShareMask;
  if (FPhysicallyExclusive) share = fmShareExclusive;
  int error = 0;
  const int32_t handle = TdwOpenFileRegistry::Instance().Open(Locate(filePath),
                                                              mode & kAccessMask, share,
                                                              TdwOpenFileRegistry::TCreation::crOpenExisting,
                                                              error);
  // A failed open returns the registry's negative handle unchanged and stores the code it
  // reported.
  if (handle < 0) tLastError = error;
  return handle;
}

int32_t TdwOSFileSystem::FileRead(int32_t handle, int64_t pos, void* data, int32_t count) {
  TdwOpenFileRegistry::THandleInfo info;
  int error = 0;
  if (!TdwOpenFileRegistry::Instance().Lookup(handle, info, error)) return Failed(error, -1);
  // A negative position or count returns 0, not -1, but still sets the last error.
  if (pos < 0 || count < 0) return Failed(EINVAL, 0);
  if (!info.CanRead) return Failed(EBADF, -1);
  auto* bytes = static_cast<char*>(data);
  int32_t done = 0;
  // pread may return fewer bytes than asked. The loop continues until count is reached, and it
  // retries when a signal interrupts the call.
  while (done < count) {
    const ssize_t n = pread(info.Fd, bytes + done, static_cast<size_t>(count - done), pos + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failed(errno, -1);
    }
    // A short result at end of file is not an error. Reading 100 bytes at offset 950 of a
    // 1000-byte file returns 50.
    if (n == 0) break;  // end of file
    done += static_cast<int32_t>(n);
  }
  return done;
}

int32_t TdwOSFileSystem::FileWrite(int32_t handle, int64_t pos, const void* data, int32_t count) {
  TdwOpenFileRegistry::THandleInfo info;
  int error = 0;
  if (!TdwOpenFileRegistry::Instance().Lookup(handle, info, error)) return Failed(error, -1);
  if (pos < 0 || count < 0) return Failed(EINVAL, 0);
  if (!info.CanWrite) return Failed(EBADF, -1);
  const auto* bytes = static_cast<const char*>(data);
  int32_t done = 0;
  // Each pwrite continues at pos + done, so a partial write resumes where the last one stopped.
  while (done < count) {
    const ssize_t n =
        pwrite(info.Fd, bytes + done, static_cast<size_t>(count - done), pos + done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Failed(errno, -1);
    }
    done += static_cast<int32_t>(n);
  }
  return done;
}

// Takes the size from the open descriptor, not the name, so a rename or unlink after opening does
// not change the answer.
int64_t TdwOSFileSystem::GetFileSize(int32_t handle) {
  TdwOpenFileRegistry::THandleInfo info;
  int error = 0;
  struct stat st {};
  if (TdwOpenFileRegistry::Instance().Lookup(handle, info, error)) {
    if (fstat(info.Fd, &st) == 0) return static_cast<int64_t>(st.st_size);
    error = errno;
  }
  tLastError = error;
  throw EInOutError("Windows cannot determine file size (" + std::to_string(error) + ").", error);
}

void TdwOSFileSystem::SetFileSize(int32_t handle, int64_t size) {
  // Only shrinks. If the requested size is at or above the current size, the call returns without
  // writing, so it never extends a file.
  if (GetFileSize(handle) <= size) return;
  TdwOpenFileRegistry::THandleInfo info;
  int error = 0;
  if (TdwOpenFileRegistry::Instance().Lookup(handle, info, error)) {
    if (!info.CanWrite) {
      error = EBADF;
    } else if (size < 0) {
      error = EINVAL;
    } else if (ftruncate(info.Fd, static_cast<off_t>(size)) == 0) {
      return;
    } else {
      error = errno;
    }
  }
  tLastError = error;
  throw EInOutError("Cannot set end of of file", error);
}

bool TdwOSFileSystem::FlushFile(int32_t handle) {
  TdwOpenFileRegistry::THandleInfo info;
  int error = 0;
  if (!TdwOpenFileRegistry::Instance().Lookup(handle, info, error)) return Failed(error, false);
  if (::fdatasync(info.Fd) != 0) return Failed(errno, false);
  // fdatasync syncs the data and the size but not the directory entry. Syncing the noted
  // directories also makes a new name or a removal durable.
  return directorysync::SyncChanged(error) || Failed(error, false);
}

bool TdwOSFileSystem::GetFileIdentity(const std::string& filePath, TdwFileIdentity& identity) {
  int error = 0;
  // Identity is the device and inode of the name as currently located, so two spellings that
  // differ only in case give the same identity.
  return TdwOpenFileRegistry::IdentityOf(Locate(filePath), identity, error) ||
         Failed(error, false);
}

// Any position at or past the current size counts as the end, and a failed size query throws from
// GetFileSize.
bool TdwOSFileSystem::EndOfFile(int32_t handle, int64_t pos) { return pos >= GetFileSize(handle); }

void TdwOSFileSystem::CloseFile(int32_t handle) {
  int error = 0;
  // Only a handle that IsValidHandle accepts is passed to the registry. A failed close sets the
  // last error and throws nothing.
  if (IsValidHandle(handle) && !TdwOpenFileRegistry::Instance().Close(handle, error))
    tLastError = error;
}

int TdwOSFileSystem::LockFile(int32_t handle, int64_t startPos, int64_t endPos,
                              bool /*writeLock*/) {
  int error = 0;
  // The registry always takes an exclusive lock, so the writeLock argument has no effect. Any
  // result other than 1 stores the registry's error.
  const int result = TdwOpenFileRegistry::Instance().Lock(handle, startPos, endPos, error);
  if (result != 1) tLastError = error;
  return result;
}

void TdwOSFileSystem::UnlockFile(int32_t handle, int64_t startPos, int64_t endPos,
                                 bool /*writeLock*/) {
  TdwOpenFileRegistry::Instance().Unlock(handle, startPos, endPos);
}

bool TdwOSFileSystem::CreateDir(const std::string& dirPath) {
  const std::string path = Locate(dirPath);
  struct stat st {};
  // An existing name of any kind fails with the already-exists code, including a dangling link
  // that mkdir would also refuse.
  if (lstat(path.c_str(), &st) == 0) return Failed(kErrorAlreadyExists, false);
  return mkdir(path.c_str(), 0777) == 0 || Failed(ErrorFromErrno(errno), false);
}

bool TdwOSFileSystem::RemoveDir(const std::string& dirPath) {
  return rmdir(Locate(dirPath).c_str()) == 0 || Failed(ErrorFromErrno(errno), false);
}

bool TdwOSFileSystem::FindFirstFile(const std::string& path, uint32_t attr, TdwFindFileRec& rec) {
  rec = TdwFindFileRec{};
  // The bits left set are the special kinds the caller did not ask for. For example, attr =
  // faDirectory excludes hidden and system entries. Read-only entries are never excluded.
  rec.ExcludeAttr = ~attr & (faHidden | faSystem | faDirectory);
  const std::string resolved = ExpandFileName(path);
  const size_t slash = resolved.rfind('/');
  // Only the last component may hold wildcards, and the directory part is located on its own.
  const std::string pattern = slash == std::string::npos ? resolved : resolved.substr(slash + 1);
  std::vector<TdwFindFileRec::TEntry> found;
  if (!pathnames::HasWildcards(pattern)) {
    const std::string located = pathnames::LocateExisting(resolved);
    struct stat st {};
    if (!pattern.empty() && lstat(located.c_str(), &st) == 0) {
      const size_t nameStart = located.rfind('/');
      found.push_back(DescribeEntry(
          located, nameStart == std::string::npos ? located : located.substr(nameStart + 1)));
    } else if (resolved == "/") {
      found.push_back(DescribeEntry("/", "/"));
    }
  } else {
    const std::string dirPath = pathnames::LocateExisting(
        slash == std::string::npos ? "." : slash == 0 ? "/" : resolved.substr(0, slash));
    if (DIR* dir = opendir(dirPath.c_str())) {
      while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || !pathnames::MatchesWildcard(name, pattern)) continue;
        found.push_back(DescribeEntry(dirPath + "/" + name, name));
      }
      closedir(dir);
    }
  }
  for (auto& entry : found)
    if ((entry.Attr & rec.ExcludeAttr) == 0) rec.FindData.push_back(std::move(entry));
  // Entries are sorted by byte-wise name, so the listing order does not depend on readdir's order.
  std::sort(rec.FindData.begin(), rec.FindData.end(),
            [](const auto& a, const auto& b) { return a.Name < b.Name; });
  // Both a missing directory and a listing where every entry was filtered out report
  // file-not-found.
  if (rec.FindData.empty()) return Failed(kErrorFileNotFound, false);
  TakeNext(rec);
  return true;
}

bool TdwOSFileSystem::FindNextFile(TdwFindFileRec& rec) {
  // After the last entry, each further call keeps failing with file-not-found.
  if (rec.FindHandle >= rec.FindData.size()) return Failed(kErrorFileNotFound, false);
  TakeNext(rec);
  return true;
}

void TdwOSFileSystem::FindFileClose(TdwFindFileRec& rec) {
  rec.FindData.clear();
  rec.FindHandle = 0;
}

bool TdwOSFileSystem::DeleteFile(const std::string& fileName) {
  const std::string path = Locate(fileName);
  // A regular file is held exclusively over the unlink, so no open of another process slips
  // in between the test for use and the removal (an open that found the file just before
  // gets the removed file). The hold is taken by name, and the name may have moved on before
  // it was granted (a deleter that held the file first removed it, and a new file took the
  // name): the unlink would then remove a file others hold. So the name must still stand for
  // the held file, else the file that has the name now is held instead. Other files (a pipe
  // would block the open) and a file that cannot be opened at all are removed without the
  // hold.
  TdwOpenFileRegistry& registry = TdwOpenFileRegistry::Instance();
  int32_t held = -1;
  // Each pass re-checks the name from scratch, because the file it names may have changed since
  // the last pass.
  for (int attempt = 0; held < 0; ++attempt) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
      // Gone, or a dangling link (removed as such).
      if (errno != ENOENT || lstat(path.c_str(), &st) != 0) return Failed(ErrorFromErrno(errno), false);
      break;
    }
    if (!S_ISREG(st.st_mode)) break;
    int error = 0;
    held = registry.Open(path, fmOpenRead, fmShareExclusive,
                         TdwOpenFileRegistry::TCreation::crOpenExisting, error);
    if (held < 0) {
      // The file is open elsewhere or has just vanished. Other open errors, such as missing
      // permission, fall through and are removed without the hold.
      if (error == kErrorSharingViolation || error == kErrorFileNotFound) return Failed(error, false);
      break;
    }
    if (!NamesHandle(path, held)) {
      registry.Close(held, error);
      held = -1;
      // Gives up only after more than kDeleteAttempts passes in which the name kept changing under
      // the hold.
      if (attempt >= kDeleteAttempts) return Failed(kErrorSharingViolation, false);
    }
  }
  // Without a hold, the registry's use check is the only guard against removing a file that is
  // still open.
  if (held < 0 && registry.IsInUse(path)) return Failed(kErrorSharingViolation, false);
  const bool removed = unlink(path.c_str()) == 0;
  // errno is saved before Close, which may change it, so the reported error is the unlink's own.
  const int unlinkError = errno;
  int error = 0;
  // The hold is released only after the unlink, so it covers the whole removal.
  if (held >= 0) registry.Close(held, error);
  if (!removed) return Failed(ErrorFromErrno(unlinkError), false);
  directorysync::NoteChangeOf(path);
  return true;
}

bool TdwOSFileSystem::RenameFile(const std::string& oldName, const std::string& newName) {
  const std::string from = Locate(oldName);
  const std::string to = Locate(newName);
  // Only the source is checked for use. An open destination is refused below because the name
  // exists.
  if (TdwOpenFileRegistry::Instance().IsInUse(from)) return Failed(kErrorSharingViolation, false);
  struct stat fromStat {}, toStat {};
  if (lstat(to.c_str(), &toStat) == 0) {
    // Only a change of case of the same entry may keep the name.
    if (lstat(from.c_str(), &fromStat) != 0 || fromStat.st_ino != toStat.st_ino ||
        fromStat.st_dev != toStat.st_dev)
      return Failed(kErrorAlreadyExists, false);
    // The new name as written, not as located, so a change of case of the same entry takes the new
    // spelling.
    const std::string target = ExpandFileName(newName);
    if (rename(from.c_str(), target.c_str()) != 0) return Failed(ErrorFromErrno(errno), false);
  } else if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    return Failed(ErrorFromErrno(errno), false);
  }
  // Both directories are noted, since either may have lost or gained an entry.
  directorysync::NoteChangeOf(from);
  directorysync::NoteChangeOf(to);
  return true;
}

}  // namespace tdb
