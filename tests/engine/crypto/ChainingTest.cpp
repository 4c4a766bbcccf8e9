// Block chaining of the standard ciphers: every call starts from the initial vector
// E_K(0), full cipher blocks chain as in CBC, a short tail is XOR-ed with E_K(last block).
#include <gtest/gtest.h>

#include <numeric>

#include "HexBytes.h"
#include "TdbDCPEncryption.h"

namespace tdb {
namespace {

// Bytes 1, 2, 3 and on; in the 4096-byte buffers the uint8_t values wrap after 255 and repeat.
std::vector<uint8_t> Counting(size_t size) {
  std::vector<uint8_t> bytes(size);
  std::iota(bytes.begin(), bytes.end(), uint8_t{1});
  return bytes;
}

// The expected bytes, worked out with the raw cipher one block at a time.
std::vector<uint8_t> ReferenceEncrypt(const TdwBlockCipher& cipher, std::vector<uint8_t> data) {
  const size_t n = cipher.BlockSize();
  std::vector<uint8_t> chain(n, 0);
  // The chain starts as the encrypted zero block, which is the initial vector of every call.
  cipher.EncryptBlock(chain.data(), chain.data());
  size_t offset = 0;
  // Only whole blocks chain: each is XOR-ed with the previous cipher block and encrypted. With an
  // 8-byte block and 21 bytes, two blocks chain and 5 bytes are left.
  for (; offset + n <= data.size(); offset += n) {
    for (size_t i = 0; i < n; ++i) data[offset + i] ^= chain[i];
    cipher.EncryptBlock(&data[offset], &data[offset]);
    chain.assign(data.begin() + offset, data.begin() + offset + n);
  }
  cipher.EncryptBlock(chain.data(), chain.data());
  // The tail is XOR-ed with the encryption of the last cipher block. For 0 bytes or an exact
  // multiple of the block size, nothing is left.
  for (size_t i = 0; offset + i < data.size(); ++i) data[offset + i] ^= chain[i];
  return data;
}

TEST(Chaining, MatchesBlockByBlockReferenceForBothCiphers) {
  const std::vector<uint8_t> key = testing::FromHex("000102030405060708090a0b0c0d0e0f");
  const std::span<const uint8_t, 16> key16(key.data(), 16);
  // The sizes cover empty input, less than a block, exactly one Blowfish block (8) and one AES
  // block (16), and full blocks followed by tails.
  for (size_t size : {0, 5, 8, 13, 16, 21, 40, 148}) {
    for (bool rijndael : {false, true}) {
      auto reference = rijndael ? NewRijndaelCipher(key16) : NewBlowfishCipher(key);
      // The reference and the encryption under test get separate cipher objects, so they share no
      // state.
      TTdbDCPEncryption encryption(rijndael ? NewRijndaelCipher(key16) : NewBlowfishCipher(key));
      std::vector<uint8_t> data = Counting(size);
      encryption.EncryptBlock(data.data(), data.size());
      EXPECT_EQ(data, ReferenceEncrypt(*reference, Counting(size))) << size << (rijndael ? " aes" : " bf");
      encryption.DecryptBlock(data.data(), data.size());
      EXPECT_EQ(data, Counting(size)) << size;
    }
  }
}

TEST(Chaining, ThirteenBytesBlowfishRoundTrip) {
  TTdbBlowfishEncryption encryption(u"jelszó");
  const std::vector<uint8_t> plain = Counting(13);
  std::vector<uint8_t> data = plain;
  encryption.EncryptBlock(data.data(), data.size());
  // Both the chained block and the tail are changed.
  EXPECT_FALSE(std::equal(data.begin(), data.begin() + 8, plain.begin()));
  EXPECT_FALSE(std::equal(data.begin() + 8, data.end(), plain.begin() + 8));
  encryption.DecryptBlock(data.data(), data.size());
  EXPECT_EQ(data, plain);
}

TEST(Chaining, SamePlainBlockEncryptsAlikeOnEveryCall) {
  TTdbRijndaelEncryption encryption(u"Qel");
  std::vector<uint8_t> first = Counting(4096);
  std::vector<uint8_t> second = Counting(4096);
  encryption.EncryptBlock(first.data(), first.size());
  std::vector<uint8_t> other = Counting(100);
  // Each call starts again from the initial vector, so encrypting other data in between must not
  // change the second result.
  encryption.EncryptBlock(other.data(), other.size());  // a call in between changes nothing
  encryption.EncryptBlock(second.data(), second.size());
  EXPECT_EQ(first, second);
}

TEST(Chaining, KeyIsMd5OfTheUtf16PassPhrase) {
  const std::u16string phrase = u"Qel!2026";
  TTdbBlowfishEncryption byPhrase(phrase);
  // A Blowfish cipher built from Md5OfUtf16 of the phrase must match TTdbBlowfishEncryption made
  // from the phrase itself; a different phrase must give different bytes.
  TTdbDCPEncryption byDigest(NewBlowfishCipher(Md5OfUtf16(phrase)));
  TTdbBlowfishEncryption other(u"Qel!2025");
  std::vector<uint8_t> a = Counting(64), b = Counting(64), c = Counting(64);
  byPhrase.EncryptBlock(a.data(), a.size());
  byDigest.EncryptBlock(b.data(), b.size());
  other.EncryptBlock(c.data(), c.size());
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
}

}  // namespace
}  // namespace tdb
