// The engine's fast cipher: a byte-wise stream transform driven by two 16-bit registers
// seeded from a 32-bit key, run as three passes (forward, backward, forward) over a block.
// Not a strong cipher; it exists so that tables written with it stay readable.
#pragma once

#include <cstdint>
#include <string>

#include "dwCrypt.h"

namespace tdb {

class TTdbFastEncryption : public TTdbEncryption {
 public:
  explicit TTdbFastEncryption(uint32_t key) : FKey(key) {}

  void EncryptBlock(uint8_t* data, size_t size) override;
  void DecryptBlock(uint8_t* data, size_t size) override;

  uint32_t Key() const { return FKey; }

  // The 32-bit key hash of a text: for each UTF-16 unit at 1-based position n, add the unit
  // times 65536 (n odd) or the unit itself (n even), then rotate right by 8 bits.
  static uint32_t KeyHash(const std::u16string& text);

 private:
  uint32_t FKey;
};

}  // namespace tdb
