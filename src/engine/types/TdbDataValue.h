// TTdbDataValue: the cell that carries one value. A cell has no behaviour of its own; every
// operation is called on a type object (TTdbDataType) with the cell as an argument.
//
// The value's bytes are always in the record layout of its type (null indicator included),
// so that a cell and a column inside a record buffer are read by the same code. They live
//   - inside the cell (fixed-size values up to kInlineSize bytes),
//   - in an owned growable buffer (strings and binary values; reused, only ever grown), or
//   - elsewhere, normally inside a record buffer, when the reference flag is set: then the
//     cell reads and writes those bytes in place and frees nothing.
// Cells belong to their owner (cursor, record buffer, expression node) and are not shared.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tdb {

class TTdbDataValue {
 public:
  static constexpr uint16_t kReferenceFlag = 0x8000;
  static constexpr size_t kInlineSize = 24;

  // The type code of the value with the reference flag in bit 15.
  uint16_t ColumnType() const { return FColumnType; }
  int16_t Code() const { return static_cast<int16_t>(FColumnType & ~kReferenceFlag); }
  bool IsEmpty() const { return FEmpty; }
  bool IsReference() const { return (FColumnType & kReferenceFlag) != 0; }

  // The value bytes (nullptr while empty).
  const uint8_t* Data() const { return const_cast<TTdbDataValue*>(this)->Data(); }
  uint8_t* Data();
  // Capacity of the bytes the cell owns (0 for a reference).
  size_t OwnedSize() const;

  // REQUIRES: only type objects call these.
  // Gives the cell the code and `size` writable bytes of its own, keeping the existing bytes
  // (up to `size`) when it already holds an owned value of that code. A reference cell keeps
  // its reference and answers the referred bytes.
  uint8_t* Prepare(int16_t code, size_t size);
  void Refer(int16_t code, uint8_t* bytes);

  void InitValue();  // clears everything; owned buffers are released
  void DoneValue() { InitValue(); }

 private:
  uint16_t FColumnType = 0;
  bool FEmpty = true;
  bool FUsesBuffer = false;
  uint8_t* FRef = nullptr;
  alignas(8) std::array<uint8_t, kInlineSize> FInline{};
  std::vector<uint8_t> FBuffer;
};

}  // namespace tdb
