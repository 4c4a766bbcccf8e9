/*
 * Implements the engine's TTdbStream on a file-system handle that is opened lazily. Every
 * operation that needs the file calls EnsureOpen, which reopens it with the name and mode stored
 * by the last Reset or Rewrite. A failed read or write closes the handle so the next call opens it
 * afresh. Closing also zeroes the count of whole-file locks, because the handle's locks go with
 * it. Transfers can pass through the stream's encryption, and Lock retries a one-byte lock at
 * position 0 with random pauses.
 */
#include "dwFileSystemTdbStream.h"

#include <cstring>

#include "PlatformRandom.h"
#include "PlatformTime.h"

namespace tdb {

namespace {

constexpr int16_t kErrOpen = 1;
constexpr int16_t kErrRead = 2;
constexpr int16_t kErrWrite = 3;
constexpr int16_t kErrLockFailure = 6;
constexpr int16_t kErrLockConflict = 9;
// Number of tries Lock makes before it answers a lock conflict.
constexpr int kLockTries = 1000;

}  // namespace

TdwFileSystemTdbStream::~TdwFileSystemTdbStream() { CloseHandle(); }

void TdwFileSystemTdbStream::CloseHandle() {
  if (TdwFileSystem::IsValidHandle(FHandle)) FFileSystem->CloseFile(FHandle);
  FHandle = -1;
  FLockCount = 0;  // the handle's locks went with it
}

bool TdwFileSystemTdbStream::EnsureOpen() {
  if (TdwFileSystem::IsValidHandle(FHandle)) return true;
  // On failure, error 1 is set here. The callers then report their own code through Answer.
  FHandle = FFileSystem->OpenFile(FFileName, FFileMode);
  if (TdwFileSystem::IsValidHandle(FHandle)) return true;
  FError = kErrOpen;
  return false;
}

int16_t TdwFileSystemTdbStream::Reset(const std::string& name, uint32_t access) {
  FFileName = name;
  FFileMode = access;
  // The new name and mode are stored before the old handle is closed. A failed open leaves the
  // stream with no handle.
  CloseHandle();
  return Answer(EnsureOpen() ? 0 : kErrOpen);
}

int16_t TdwFileSystemTdbStream::Rewrite(const std::string& name, uint32_t access,
                                        TTdbLowFileRights /*rights*/) {
  FFileName = name;
  FFileMode = access;
  CloseHandle();
  // CreateFile opens the file for reading and writing, unshared. So the handle is closed and the
  // file is reopened with the requested access mode.
  const int32_t created = FFileSystem->CreateFile(name);
  if (!TdwFileSystem::IsValidHandle(created)) return Answer(kErrWrite);
  FFileSystem->CloseFile(created);
  return Answer(EnsureOpen() ? 0 : kErrOpen);
}

int16_t TdwFileSystemTdbStream::Close() {
  CloseHandle();
  return Answer(0);
}

int16_t TdwFileSystemTdbStream::ReadNBytes(int64_t ab, int32_t n, void* v, bool encrypted) {
  if (!EnsureOpen()) return Answer(kErrOpen);
  // A short transfer sets no error of its own: what is read below must come from this call.
  FFileSystem->SetLastError(0);
  // Only a full transfer counts. Decryption runs in place on the caller's buffer.
  if (FFileSystem->FileRead(FHandle, ab, v, n) == n) {
    if (encrypted && FEncryption != nullptr && n > 0)
      FEncryption->DecryptBlock(static_cast<uint8_t*>(v), static_cast<size_t>(n));
    return Answer(0);
  }
  // A lock violation keeps the handle and reports error 9. Any other failure closes the handle so
  // the next call reopens it.
  if (FFileSystem->GetLastError() == kErrorLockViolation) return Answer(kErrLockConflict);
  CloseHandle();
  return Answer(kErrRead);
}

int16_t TdwFileSystemTdbStream::WriteNBytes(int64_t ab, int32_t n, const void* v,
                                            bool encrypted) {
  if (!EnsureOpen()) return Answer(kErrOpen);
  const void* data = v;
  if (encrypted && FEncryption != nullptr && n > 0) {
    // The bytes are encrypted in FEncryptBuffer, which is reused between writes, so the caller's
    // data stays unchanged.
    FEncryptBuffer.resize(static_cast<size_t>(n));
    std::memcpy(FEncryptBuffer.data(), v, FEncryptBuffer.size());
    FEncryption->EncryptBlock(FEncryptBuffer.data(), FEncryptBuffer.size());
    data = FEncryptBuffer.data();
  }
  FFileSystem->SetLastError(0);
  if (FFileSystem->FileWrite(FHandle, ab, data, n) == n) return Answer(0);
  if (FFileSystem->GetLastError() == kErrorLockViolation) return Answer(kErrLockConflict);
  CloseHandle();
  return Answer(kErrWrite);
}

int16_t TdwFileSystemTdbStream::TestNBytes(int64_t ab, int32_t n, const void* v) {
  // Writes the bytes unencrypted and answers as WriteNBytes does.
  return WriteNBytes(ab, n, v, false);
}

int64_t TdwFileSystemTdbStream::Size() {
  // A failed open answers -1 as the size.
  if (!EnsureOpen()) return Answer(kErrOpen);
  try {
    // GetFileSize raises instead of answering, so a failure becomes error 2 with the size -2.
    const int64_t size = FFileSystem->GetFileSize(FHandle);
    FError = 0;
    return size;
  } catch (const std::exception&) {
    return Answer(kErrRead);
  }
}

int16_t TdwFileSystemTdbStream::Cut(int64_t pos) {
  // A failed open is reported here as error 3, not 1.
  if (!EnsureOpen()) return Answer(kErrWrite);
  try {
    FFileSystem->SetFileSize(FHandle, pos);
    return Answer(0);
  } catch (const std::exception&) {
    return Answer(kErrWrite);
  }
}

int16_t TdwFileSystemTdbStream::Erase() {
  return Answer(FFileSystem->DeleteFile(FFileName) ? 0 : kErrWrite);
}

int16_t TdwFileSystemTdbStream::Lock() {
  // Nested calls only count: the first Lock takes byte 0 and the matching last Unlock releases it.
  // The answer here is 1.
  if (FLockCount > 0) {
    ++FLockCount;
    return 1;
  }
  if (!EnsureOpen()) return Answer(kErrOpen);
  // A read-only stream asks for a read lock; any other access asks for a write lock.
  const bool writeLock = (FFileMode & kAccessMask) != fmOpenRead;
  for (int attempt = 0; attempt < kLockTries; ++attempt) {
    // Every try after the first waits first, with a random part so competing processes do not
    // retry in step.
    if (attempt > 0) platform::SleepMs(100 + platform::Random(100));
    const int answer = FFileSystem->LockFile(FHandle, 0, 1, writeLock);
    if (answer == 1) {
      FLockCount = 1;
      FError = 0;
      return 1;
    }
    // Any answer other than 1 or 0 is a failure of the system and ends the tries at once with
    // error 6.
    if (answer != 0) return Answer(kErrLockFailure);
  }
  return Answer(kErrLockConflict);
}

int16_t TdwFileSystemTdbStream::Unlock() {
  // Only the Unlock that brings the count to zero releases byte 0. An Unlock without a Lock, or
  // after the handle was closed, just answers 0.
  if (FLockCount > 0 && --FLockCount == 0 && TdwFileSystem::IsValidHandle(FHandle))
    FFileSystem->UnlockFile(FHandle, 0, 1, (FFileMode & kAccessMask) != fmOpenRead);
  return Answer(0);
}

bool TdwFileSystemTdbStream::LockRange(int64_t startPos, int64_t length, bool forWrite) {
  // Unlike the file-system stream, any answer other than 1 counts as not locked, and nothing is
  // raised.
  return FFileSystem->LockFile(FHandle, startPos, startPos + length, forWrite) == 1;
}

void TdwFileSystemTdbStream::UnlockRange(int64_t startPos, int64_t length, bool forWrite) {
  FFileSystem->UnlockFile(FHandle, startPos, startPos + length, forWrite);
}

bool TdwFileSystemTdbStream::IsRangeLocked(int64_t startPos, int64_t length) {
  if (FFileSystem->LockFile(FHandle, startPos, startPos + length, true) <= 0) return true;
  FFileSystem->UnlockFile(FHandle, startPos, startPos + length, true);
  return false;
}

}  // namespace tdb
