// TTdbBlobFile: the blob file of a table (N.blb, level 6 N.tdbb): binary values and wide memo
// texts, in blocks of the size the file was created with (the session's blob block size; a
// stored 0 means 4096). TdbBlockedBinaryFile.h has the file layout.
//
// A value's first block: Next (32-bit), Size (32-bit: the value's length in bytes), then
// BlockSize - 8 data bytes; every further block: Next, then BlockSize - 4 data bytes; the last
// block's Next is -1. A blob value begins with its 16-bit blob type (TTdbBlobFormat); a wide
// memo is its UTF-16LE code units, without a type. Damage is engine error 113.
#pragma once

#include <string>

#include "TdbBlockedBinaryFile.h"

namespace tdb {

enum class TTdbBlobFormat : uint16_t { bfUnknown, bfBMP, bfPCX, bfWAV, bfWMF, bfGIF, bfJPG, bfPNG };

class TTdbBlobFile : public TTdbBlockedBinaryFile {
 public:
  static constexpr int32_t kDefaultBlockSize = 512;
  // What a wide memo that cannot be read reads as (the error goes to the error handler).
  static constexpr char16_t kUnreadableText[] = u"Error in Blob";

  // blockSize: the block size of a file made by NewFile (an opened file keeps its own).
  TTdbBlobFile(TTdbClientStorage& storage, int16_t version, TTdbEncryption* encryption,
               int32_t blockSize = kDefaultBlockSize);

  int16_t ReadString(int32_t blockIdx, std::string& value) override;
  int32_t WriteString(int32_t blockIdx, const std::string& value) override;
  int32_t WriteData(int32_t blockIdx, const void* data, size_t size);
  // A wide memo value; one that cannot be read gives kUnreadableText and the error.
  int16_t ReadWideString(int32_t blockIdx, std::u16string& value);
  int32_t WriteWideString(int32_t blockIdx, const std::u16string& value);
  // The stored size in bytes, or the negated error.
  int32_t CalcBlobLength(int32_t blockIdx);
  // The first two bytes of the value (0 below 2 bytes), or the negated error.
  int32_t ReadBlobType(int32_t blockIdx);

 protected:
  int DamageCode() const override { return 113; }
  int32_t DeclaredBlockCount(const uint8_t* firstBlock) const override;
  bool EndsInBlock(const uint8_t*, int32_t) const override { return true; }

 private:
  int32_t FirstDataSize() const { return FBlockSize - 8; }
  int32_t NextDataSize() const { return FBlockSize - 4; }
};

}  // namespace tdb
