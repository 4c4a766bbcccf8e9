// TTdbMemoFile: the memo file of a table (N.mmo, level 6 N.tdbm): 8-bit texts in the table's
// character set, in fixed 256-byte blocks (TdbBlockedBinaryFile.h has the file layout).
//
// A value's block: Next (32-bit), then 252 bytes of text. A line break is stored as one CR
// (13); the text ends with a 0 byte, so a text that fills its last block exactly is followed
// by a block holding only the terminator. Reading stops at a 0 byte or a byte 26 and takes a
// pointer modulo 2^28 (old writers used its top bits). Damage is engine error 112.
#pragma once

#include "TdbBlockedBinaryFile.h"

namespace tdb {

class TTdbMemoFile : public TTdbBlockedBinaryFile {
 public:
  static constexpr int32_t kMemoBlockSize = 256;
  static constexpr int32_t kTextSize = kMemoBlockSize - 4;

  TTdbMemoFile(TTdbClientStorage& storage, int16_t version, TTdbEncryption* encryption);

  // The text with each stored CR as CR LF.
  int16_t ReadString(int32_t blockIdx, std::string& value) override;
  // Stores CR LF and a lone LF as one CR; the text ends at a 0 or 26.
  int32_t WriteString(int32_t blockIdx, const std::string& value) override;
  // At most maxLen characters (all when maxLen < 0), a CR LF pair never cut in two; a stored
  // CR reads as CR LF, or as one space with supressCrLf; a stored LF reads as a space.
  int16_t ReadMemo(int32_t blockIdx, std::string& memo, int32_t maxLen, bool supressCrLf);
  // The length ReadString gives: the stored characters, a CR counted twice.
  int32_t CalcMemoLength(int32_t blockIdx);

 protected:
  int DamageCode() const override { return 112; }
  int32_t ChainPointer(int32_t storedNext) const override;
  int32_t DeclaredBlockCount(const uint8_t*) const override { return 0; }
  bool EndsInBlock(const uint8_t* block, int32_t index) const override;
};

}  // namespace tdb
