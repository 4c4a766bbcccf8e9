/*
 * Wraps nettle's Blowfish, AES-128 and MD5 behind the TdwBlockCipher interface and two digest
 * helpers; each cipher call processes exactly one block.
 */
#include "dwBlockCipher.h"

#include <nettle/aes.h>
#include <nettle/blowfish.h>
#include <nettle/md5.h>

#include <stdexcept>
#include <vector>

namespace tdb {

namespace {

class TBlowfishCipher : public TdwBlockCipher {
 public:
  explicit TBlowfishCipher(std::span<const uint8_t> key) {
    // A key length outside nettle's Blowfish bounds throws std::invalid_argument before any key
    // schedule is built; the 16-byte MD5 key that TTdbBlowfishEncryption passes is within them.
    if (key.size() < BLOWFISH_MIN_KEY_SIZE || key.size() > BLOWFISH_MAX_KEY_SIZE)
      throw std::invalid_argument("Invalid key size");
    // A weak key is still a usable key; the result only reports weakness.
    (void)blowfish_set_key(&FContext, key.size(), key.data());
  }
  size_t BlockSize() const override { return BLOWFISH_BLOCK_SIZE; }
  void EncryptBlock(const uint8_t* in, uint8_t* out) const override {
    blowfish_encrypt(&FContext, BLOWFISH_BLOCK_SIZE, out, in);
  }
  void DecryptBlock(const uint8_t* in, uint8_t* out) const override {
    blowfish_decrypt(&FContext, BLOWFISH_BLOCK_SIZE, out, in);
  }

 private:
  blowfish_ctx FContext{};
};

class TRijndaelCipher : public TdwBlockCipher {
 public:
  // The span's fixed extent makes a 16-byte key a compile-time requirement.
  explicit TRijndaelCipher(std::span<const uint8_t, 16> key) {
    aes128_set_encrypt_key(&FEncrypt, key.data());
    // The decryption schedule is derived from the encryption one, so both directions are ready
    // after construction.
    aes128_invert_key(&FDecrypt, &FEncrypt);
  }
  size_t BlockSize() const override { return AES_BLOCK_SIZE; }
  void EncryptBlock(const uint8_t* in, uint8_t* out) const override {
    aes128_encrypt(&FEncrypt, AES_BLOCK_SIZE, out, in);
  }
  void DecryptBlock(const uint8_t* in, uint8_t* out) const override {
    aes128_decrypt(&FDecrypt, AES_BLOCK_SIZE, out, in);
  }

 private:
  aes128_ctx FEncrypt{};
  aes128_ctx FDecrypt{};
};

}  // namespace

std::unique_ptr<TdwBlockCipher> NewBlowfishCipher(std::span<const uint8_t> key) {
  return std::make_unique<TBlowfishCipher>(key);
}

std::unique_ptr<TdwBlockCipher> NewRijndaelCipher(std::span<const uint8_t, 16> key) {
  return std::make_unique<TRijndaelCipher>(key);
}

TdwMd5Digest Md5(std::span<const uint8_t> bytes) {
  // The whole input is hashed with a single update call.
  md5_ctx context;
  md5_init(&context);
  md5_update(&context, bytes.size(), bytes.data());
  TdwMd5Digest digest{};
  md5_digest(&context, digest.size(), digest.data());
  return digest;
}

TdwMd5Digest Md5OfUtf16(const std::u16string& text) {
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t unit : text) {
    // Each unit is written low byte first, giving UTF-16LE whatever the host byte order: "A"
    // becomes 0x41, 0x00.
    bytes.push_back(static_cast<uint8_t>(unit));
    bytes.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return Md5(bytes);
}

}  // namespace tdb
