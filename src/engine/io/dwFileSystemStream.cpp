/*
 * Implements the stream over a file-system handle. The constructor either creates or opens the
 * file, and it turns a failure into an exception. The file system's last error chooses between the
 * not-found or already-exists subclasses and the general ones. Read and Write pass the stored
 * position to the positioned file-system calls and advance it themselves, so Seek only changes a
 * number. The file system's lock answers are mapped to true, false or an exception.
 */
#include "dwFileSystemStream.h"

#include <unistd.h>

#include <climits>

#include "dwFileErrors.h"

namespace tdb {

namespace {

// The name for messages: as the file system resolves it, made absolute.
std::string AbsoluteName(TdwFileSystem& fileSystem, const std::string& fileName) {
  std::string name = fileSystem.ExpandFileName(fileName);
  // An expanded name that is already absolute is used as is. Otherwise the current directory is
  // prefixed, and if that cannot be read, the expanded name is kept.
  if (!name.empty() && name.front() == '/') return name;
  char cwd[PATH_MAX];
  if (getcwd(cwd, sizeof cwd) == nullptr) return name;
  return std::string(cwd) + "/" + name;
}

}  // namespace

TdwFileSystemStream::TdwFileSystemStream(const std::string& fileName, uint32_t mode,
                                         TdwFileSystem& fileSystem)
    : FFileName(fileName), FFileSystem(&fileSystem) {
  // fmCreate sets all bits of 0xFF00, so only a mode containing every one of them creates the
  // file; its access and sharing bits are then not used.
  if ((mode & fmCreate) == fmCreate) {
    FHandle = fileSystem.CreateFile(fileName);
    if (!TdwFileSystem::IsValidHandle(FHandle)) {
      // The last error picks the class: 183 raises EdwFileAlreadyExistsError, and any other code
      // raises EFCreateError.
      const int error = fileSystem.GetLastError();
      const std::string message = "Cannot create file \"" + AbsoluteName(fileSystem, fileName) +
                                  "\". " + fileSystem.GetErrorMessage(error);
      if (error == kErrorAlreadyExists) throw EdwFileAlreadyExistsError(message);
      throw EFCreateError(message);
    }
  } else {
    FHandle = fileSystem.OpenFile(fileName, mode);
    if (!TdwFileSystem::IsValidHandle(FHandle)) {
      // Error 2 raises EdwFileNotFoundError; any other code raises EFOpenError.
      const int error = fileSystem.GetLastError();
      const std::string message = "Cannot open file \"" + AbsoluteName(fileSystem, fileName) +
                                  "\". " + fileSystem.GetErrorMessage(error);
      if (error == kErrorFileNotFound) throw EdwFileNotFoundError(message);
      throw EFOpenError(message);
    }
  }
}

// The file name stays empty, so a LockRange message from such a stream names no file.
TdwFileSystemStream::TdwFileSystemStream(int32_t handle, TdwFileSystem& fileSystem)
    : FHandle(handle), FFileSystem(&fileSystem) {}

TdwFileSystemStream TdwFileSystemStream::CreateFromHandle(int32_t handle,
                                                          TdwFileSystem& fileSystem) {
  return TdwFileSystemStream(handle, fileSystem);
}

TdwFileSystemStream::TdwFileSystemStream(TdwFileSystemStream&& other) noexcept
    : FFileName(std::move(other.FFileName)),
      FHandle(other.FHandle),
      FPosition(other.FPosition),
      FFileSystem(other.FFileSystem) {
  // The moved-from stream gets handle -1, so only one destructor closes the handle.
  other.FHandle = -1;
}

TdwFileSystemStream::~TdwFileSystemStream() {
  if (TdwFileSystem::IsValidHandle(FHandle)) FFileSystem->CloseFile(FHandle);
}

int32_t TdwFileSystemStream::Read(void* buffer, int32_t count) {
  const int32_t result = FFileSystem->FileRead(FHandle, FPosition, buffer, count);
  // Answers of 0 and -1 leave the position where it was.
  if (result > 0) FPosition += result;
  return result;
}

int32_t TdwFileSystemStream::Write(const void* buffer, int32_t count) {
  const int32_t result = FFileSystem->FileWrite(FHandle, FPosition, buffer, count);
  if (result > 0) FPosition += result;
  return result;
}

void TdwFileSystemStream::ReadBuffer(void* buffer, int32_t count) {
  // A zero count succeeds without calling the file system. A short transfer raises, even though
  // the position has already advanced by the bytes that were transferred.
  if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TdwFileSystemStream::WriteBuffer(const void* buffer, int32_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

// No bounds are checked. soEnd asks the file system for the size each time; for example, size 1000
// with Seek(-10, soEnd) gives 990.
int64_t TdwFileSystemStream::Seek(int64_t offset, TdwSeekOrigin origin) {
  switch (origin) {
    case soBeginning:
      FPosition = offset;
      break;
    case soCurrent:
      FPosition += offset;
      break;
    case soEnd:
      FPosition = Size() + offset;
      break;
  }
  return FPosition;
}

int64_t TdwFileSystemStream::Size() { return FFileSystem->GetFileSize(FHandle); }

bool TdwFileSystemStream::LockRange(int64_t startPos, int64_t length, bool forWrite) {
  // The file system takes an end position, not a length: start 100 with length 10 covers bytes 100
  // up to 110.
  const int answer = FFileSystem->LockFile(FHandle, startPos, startPos + length, forWrite);
  if (answer == 1) return true;
  if (answer == 0) return false;
  throw EStreamError("Cannot lock storage \"" + FFileName +
                     "\"; error code = " + std::to_string(answer));
}

void TdwFileSystemStream::UnlockRange(int64_t startPos, int64_t length, bool forWrite) {
  FFileSystem->UnlockFile(FHandle, startPos, startPos + length, forWrite);
}

bool TdwFileSystemStream::IsRangeLocked(int64_t startPos, int64_t length) {
  // Answers of 0 or less count as locked. An obtained lock is dropped at once, so the test leaves
  // no lock behind.
  if (FFileSystem->LockFile(FHandle, startPos, startPos + length, true) <= 0) return true;
  FFileSystem->UnlockFile(FHandle, startPos, startPos + length, true);
  return false;
}

}  // namespace tdb
