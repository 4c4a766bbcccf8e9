// The engine's low-level file (move files, redo logs): positioned transfers, size, cutting,
// erasing and byte-range locks. It never raises: every operation sets Error() (table below)
// and operations with a 16-bit answer give 0 on success and -Error() otherwise.
//
//   0  no error
//   1  opening the file failed
//   2  reading failed (the file is closed)
//   3  creating, writing (the file is closed), cutting or deleting the file failed
//   6  the file system reported a failure while locking
//   9  lock conflict: a transfer hit a range locked by someone else, or the whole-file lock
//      was not obtained after 1000 tries
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dwCrypt.h"

namespace tdb {

enum TTdbLowFileRight : uint8_t {
  lfrReadUser = 0x01,
  lfrWriteUser = 0x02,
  lfrReadGroup = 0x04,
  lfrWriteGroup = 0x08,
  lfrReadOthers = 0x10,
  lfrWriteOthers = 0x20
};
using TTdbLowFileRights = uint8_t;  // a set of TTdbLowFileRight bits

class TTdbStream {
 public:
  virtual ~TTdbStream() = default;

  virtual int16_t Reset(const std::string& name, uint32_t access) = 0;
  virtual int16_t Rewrite(const std::string& name, uint32_t access, TTdbLowFileRights rights) = 0;
  virtual int16_t Close() = 0;
  // encrypted: the bytes pass through Encryption(), when the stream has one.
  virtual int16_t ReadNBytes(int64_t ab, int32_t n, void* v, bool encrypted) = 0;
  virtual int16_t WriteNBytes(int64_t ab, int32_t n, const void* v, bool encrypted) = 0;
  virtual int16_t TestNBytes(int64_t ab, int32_t n, const void* v) = 0;
  virtual int64_t Size() = 0;
  virtual int16_t Cut(int64_t pos) = 0;
  virtual int16_t Erase() = 0;
  virtual int16_t Lock() = 0;
  virtual int16_t Unlock() = 0;
  virtual bool LockRange(int64_t startPos, int64_t length, bool forWrite) = 0;
  virtual void UnlockRange(int64_t startPos, int64_t length, bool forWrite) = 0;
  virtual bool IsRangeLocked(int64_t startPos, int64_t length) = 0;

  int16_t Error() const { return FError; }
  TTdbEncryption* Encryption() const { return FEncryption; }
  // REQUIRES: encryption outlives the stream (or is replaced first).
  void SetEncryption(TTdbEncryption* encryption) { FEncryption = encryption; }

 protected:
  int16_t Answer(int16_t error) {
    FError = error;
    return static_cast<int16_t>(-error);
  }

  int16_t FError = 0;
  TTdbEncryption* FEncryption = nullptr;
  std::vector<uint8_t> FEncryptBuffer;
};

}  // namespace tdb
