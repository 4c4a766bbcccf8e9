/*
 * Implements the fast cipher's three passes. Each pass restarts the two registers from the key,
 * advances them before every byte, adds D's high byte to the byte and feeds the cipher byte back,
 * so the key stream depends on every byte already handled in that pass. Decryption runs the passes
 * in reverse order with the same directions.
 */
#include "TdbFastEncryption.h"

#include <bit>

#include "TdbFastCipherConstants.h"

namespace tdb {

namespace {

using fastcipher::TPassConstants;

// The two registers of one pass. B and D are 16-bit; "low"/"high" are their bytes.
struct TRegisters {
  uint16_t B;
  uint16_t D;

  // B takes the low 16 bits of the key, D the high 16.
  explicit TRegisters(uint32_t key) : B(static_cast<uint16_t>(key)), D(static_cast<uint16_t>(key >> 16)) {}

  uint8_t BLow() const { return static_cast<uint8_t>(B); }
  uint8_t DHigh() const { return static_cast<uint8_t>(D >> 8); }
  void SetBLow(uint8_t v) { B = static_cast<uint16_t>((B & 0xFF00) | v); }
  void SetDHigh(uint8_t v) { D = static_cast<uint16_t>((D & 0x00FF) | (v << 8)); }

  // Register steps 1 to 3, run before each byte.
  void Advance(const TPassConstants& k) {
    // D plus a carries into B plus b; then B shifts left with its top bit moving into D's top,
    // while D's old low bit is added into B's low byte.
    const uint32_t sum = uint32_t{D} + k.a;
    const uint32_t carry = sum >> 16;
    D = static_cast<uint16_t>(sum);
    B = static_cast<uint16_t>(uint32_t{B} + k.b + carry);

    const uint16_t c1 = static_cast<uint16_t>(B >> 15);
    B = static_cast<uint16_t>(B << 1);
    const uint8_t c2 = static_cast<uint8_t>(D & 1);
    D = static_cast<uint16_t>((c1 << 15) | (D >> 1));
    SetBLow(static_cast<uint8_t>(BLow() + c2));

    // On even parity of B's low byte: XOR in x and y, swap D's low byte with B's high byte, then
    // rotate D right by one.
    if (std::popcount(BLow()) % 2 == 0) {
      B ^= k.x;
      D ^= k.y;
      const uint8_t dLow = static_cast<uint8_t>(D);
      const uint8_t bHigh = static_cast<uint8_t>(B >> 8);
      D = static_cast<uint16_t>((D & 0xFF00) | bHigh);
      B = static_cast<uint16_t>((B & 0x00FF) | (dLow << 8));
      D = std::rotr(D, 1);
    }
  }

  // Step 4 after the output byte is known: both directions feed the cipher byte back.
  void Feed(uint8_t cipherByte) {
    SetBLow(BLow() ^ cipherByte);
    SetDHigh(DHigh() ^ BLow());
  }
};

void EncryptPass(uint32_t key, const TPassConstants& k, uint8_t* data, size_t size, bool backward) {
  TRegisters r(key);
  for (size_t i = 0; i < size; ++i) {
    uint8_t& p = data[backward ? size - 1 - i : i];
    r.Advance(k);
    // The addition wraps modulo 256, and the subtraction in DecryptPass undoes it.
    const uint8_t c = static_cast<uint8_t>(p + r.DHigh());
    p = c;
    r.Feed(c);
  }
}

void DecryptPass(uint32_t key, const TPassConstants& k, uint8_t* data, size_t size, bool backward) {
  TRegisters r(key);
  for (size_t i = 0; i < size; ++i) {
    uint8_t& c = data[backward ? size - 1 - i : i];
    r.Advance(k);
    const uint8_t stored = c;
    c = static_cast<uint8_t>(stored - r.DHigh());
    // Feeds the stored cipher byte, not the recovered one, so the registers follow exactly the
    // path they took while encrypting.
    r.Feed(stored);
  }
}

}  // namespace

void TTdbFastEncryption::EncryptBlock(uint8_t* data, size_t size) {
  EncryptPass(FKey, fastcipher::kPass1, data, size, false);
  EncryptPass(FKey, fastcipher::kPass2, data, size, true);
  EncryptPass(FKey, fastcipher::kPass3, data, size, false);
}

void TTdbFastEncryption::DecryptBlock(uint8_t* data, size_t size) {
  // Reverse order of EncryptBlock: the last pass applied must be undone first.
  DecryptPass(FKey, fastcipher::kPass3, data, size, false);
  DecryptPass(FKey, fastcipher::kPass2, data, size, true);
  DecryptPass(FKey, fastcipher::kPass1, data, size, false);
}

uint32_t TTdbFastEncryption::KeyHash(const std::u16string& text) {
  uint32_t hash = fastcipher::kKeyHashStart;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint32_t unit = text[i];
    // Example for "AB": the hash first gains 0x41 shifted into its upper half and is rotated, then
    // gains 0x42 and is rotated again; additions wrap at 32 bits, and an empty text gives
    // kKeyHashStart.
    hash += (i % 2 == 0) ? unit << 16 : unit;  // position i + 1 is odd when i is even
    hash = std::rotr(hash, 8);
  }
  return hash;
}

}  // namespace tdb
