// Published known-answer vectors: RFC 1321 (MD5), FIPS-197 (AES-128) and the standard
// Blowfish test vectors (including a 128-bit key, the width the tables use).
#include <gtest/gtest.h>

#include <cstring>

#include "HexBytes.h"
#include "dwBlockCipher.h"

namespace tdb {
namespace {

using testing::FromHex;
using testing::ToHex;

TEST(KnownAnswer, Md5Rfc1321) {
  const struct {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
  };
  for (const auto& c : cases) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.text);
    // Md5 gets the text's bytes without the terminating zero; the empty string checks zero-length
    // input.
    EXPECT_EQ(ToHex(Md5({bytes, std::strlen(c.text)})), c.digest) << c.text;
  }
}

TEST(KnownAnswer, Md5OfUtf16UsesLittleEndianUnitsWithoutTerminator) {
  // Each UTF-16 unit is hashed as two bytes, low byte first: ő, U+0151, gives 0x51 then 0x01, and
  // no terminating unit is added.
  const std::vector<uint8_t> bytes = {'K', 0, 'O', 0, 'D', 0, 0x51, 0x01};  // "KODő"
  EXPECT_EQ(Md5OfUtf16(u"KOD\u0151"), Md5(bytes));
}

void ExpectCipherVector(const TdwBlockCipher& cipher, const std::string& plainHex,
                        const std::string& cipherHex) {
  std::vector<uint8_t> block = FromHex(plainHex);
  // The size check catches a vector written for the other cipher's block width before any bytes
  // are compared.
  ASSERT_EQ(block.size(), cipher.BlockSize());
  // The block is encrypted in place and compared with the expected hex, then decrypted to check
  // the way back.
  cipher.EncryptBlock(block.data(), block.data());
  EXPECT_EQ(ToHex(block), cipherHex);
  cipher.DecryptBlock(block.data(), block.data());
  EXPECT_EQ(ToHex(block), plainHex);
}

TEST(KnownAnswer, Aes128Fips197) {
  const struct {
    const char *key, *plain, *cipher;
  } cases[] = {
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
       "3925841d02dc09fbdc118597196a0b32"},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> key = FromHex(c.key);
    // NewRijndaelCipher takes a fixed 16-byte span, so only 128-bit keys fit here.
    ExpectCipherVector(*NewRijndaelCipher(std::span<const uint8_t, 16>(key.data(), 16)), c.plain, c.cipher);
  }
}

TEST(KnownAnswer, BlowfishStandardVectors) {
  const struct {
    const char *key, *plain, *cipher;
  } cases[] = {
      {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
      {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
      {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
      {"1111111111111111", "1111111111111111", "2466dd878b963c9d"},
      {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
      {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
      {"f0e1d2c3b4a5968778695a4b3c2d1e0f", "fedcba9876543210", "93142887ee3be15c"},
  };
  // NewBlowfishCipher takes the key bytes as given: 8 bytes in most vectors and 16 in the last.
  for (const auto& c : cases) ExpectCipherVector(*NewBlowfishCipher(FromHex(c.key)), c.plain, c.cipher);
}

}  // namespace
}  // namespace tdb
