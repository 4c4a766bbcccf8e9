/*
 * Keeps a cell's bytes in the inline array, in the owned vector, or at referred outside bytes.
 * Prepare picks owned storage by size; once a value outgrows the inline array, the cell stays on
 * the vector until InitValue.
 */
#include "TdbDataValue.h"

#include <algorithm>

namespace tdb {

uint8_t* TTdbDataValue::Data() {
  if (FEmpty) return nullptr;
  if (IsReference()) return FRef;
  return FUsesBuffer ? FBuffer.data() : FInline.data();
}

size_t TTdbDataValue::OwnedSize() const {
  if (FEmpty || IsReference()) return 0;
  return FUsesBuffer ? FBuffer.size() : FInline.size();
}

uint8_t* TTdbDataValue::Prepare(int16_t code, size_t size) {
  // A reference cell ignores code and size and keeps answering the referred bytes.
  if (!FEmpty && IsReference()) return FRef;
  const bool same = !FEmpty && Code() == code;
  FColumnType = static_cast<uint16_t>(code) & ~kReferenceFlag;
  FEmpty = false;
  if (size <= kInlineSize && !FUsesBuffer) {
    if (!same) FInline.fill(0);
    return FInline.data();
  }
  if (!FUsesBuffer) {
    // The inline bytes are copied so that an existing value survives the move; from here the
    // vector is only grown, never shrunk.
    FBuffer.assign(FInline.begin(), FInline.end());
    FUsesBuffer = true;
  } else if (!same) {
    std::fill(FBuffer.begin(), FBuffer.end(), 0);
  }
  if (FBuffer.size() < size) FBuffer.resize(size, 0);
  return FBuffer.data();
}

void TTdbDataValue::Refer(int16_t code, uint8_t* bytes) {
  FColumnType = static_cast<uint16_t>(static_cast<uint16_t>(code) | kReferenceFlag);
  FEmpty = false;
  FRef = bytes;
}

void TTdbDataValue::InitValue() {
  FColumnType = 0;
  FEmpty = true;
  FUsesBuffer = false;
  FRef = nullptr;
  FInline.fill(0);
  // Swapping with a temporary frees the capacity, which clear() would keep.
  std::vector<uint8_t>().swap(FBuffer);
}

}  // namespace tdb
