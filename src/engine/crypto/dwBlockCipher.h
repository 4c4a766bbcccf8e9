// Raw block ciphers (one cipher block at a time) and the MD5 digest, thin wrappers over
// Nettle. The chaining mode of table blocks is built on top in TdbDCPEncryption.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace tdb {

class TdwBlockCipher {
 public:
  virtual ~TdwBlockCipher() = default;
  virtual size_t BlockSize() const = 0;
  // REQUIRES: in and out hold BlockSize() bytes; they may be the same buffer.
  virtual void EncryptBlock(const uint8_t* in, uint8_t* out) const = 0;
  virtual void DecryptBlock(const uint8_t* in, uint8_t* out) const = 0;
};

// Blowfish, 64-bit blocks; a key of 8 to 56 bytes.
std::unique_ptr<TdwBlockCipher> NewBlowfishCipher(std::span<const uint8_t> key);
// Rijndael with 128-bit blocks and a 128-bit key (AES-128).
std::unique_ptr<TdwBlockCipher> NewRijndaelCipher(std::span<const uint8_t, 16> key);

using TdwMd5Digest = std::array<uint8_t, 16>;
TdwMd5Digest Md5(std::span<const uint8_t> bytes);
// MD5 of a text's UTF-16LE bytes (two bytes per unit, no terminator): the key of the
// standard ciphers.
TdwMd5Digest Md5OfUtf16(const std::u16string& text);

}  // namespace tdb
