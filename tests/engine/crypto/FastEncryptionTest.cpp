#include <gtest/gtest.h>

#include <numeric>

#include "HexBytes.h"
#include "TdbFastCipherConstants.h"
#include "TdbFastEncryption.h"

namespace tdb {
namespace {

std::vector<uint8_t> Counting(size_t size) {
  std::vector<uint8_t> bytes(size);
  std::iota(bytes.begin(), bytes.end(), uint8_t{7});
  return bytes;
}

TEST(FastEncryption, RoundTripsEverySizeAndChangesTheBytes) {
  for (size_t size : {1, 2, 3, 13, 148, 4096, 65535}) {
    TTdbFastEncryption encryption(0x12345678);
    const std::vector<uint8_t> plain = Counting(size);
    std::vector<uint8_t> data = plain;
    encryption.EncryptBlock(data.data(), data.size());
    if (size > 2) {
      EXPECT_NE(data, plain) << size;
    }
    encryption.DecryptBlock(data.data(), data.size());
    EXPECT_EQ(data, plain) << size;
  }
}

TEST(FastEncryption, EveryByteDependsOnTheWholeBlock) {
  // The backward pass carries a change in the last byte to the front.
  TTdbFastEncryption encryption(42);
  std::vector<uint8_t> a = Counting(32), b = Counting(32);
  b.back() ^= 1;
  encryption.EncryptBlock(a.data(), a.size());
  encryption.EncryptBlock(b.data(), b.size());
  EXPECT_NE(a.front(), b.front());
}

TEST(FastEncryption, KeyHashHandWorked) {
  EXPECT_EQ(TTdbFastEncryption::KeyHash(u""), fastcipher::kKeyHashStart);
  // 0x5A17C3E9 + 0x610000 = 0x5A78C3E9 -> rotr 8 -> 0xE95A78C3; + 0x62 = 0xE95A7925 -> 0x25E95A79
  EXPECT_EQ(TTdbFastEncryption::KeyHash(u"ab"), 0x25E95A79u);
  EXPECT_NE(TTdbFastEncryption::KeyHash(u"ab"), TTdbFastEncryption::KeyHash(u"ba"));
}

TEST(FastEncryption, StoredFormatIsPinned) {
  // Tables encrypted with the fast cipher must stay readable: these bytes may never change.
  TTdbFastEncryption encryption(TTdbFastEncryption::KeyHash(u"Qel"));
  std::vector<uint8_t> data = Counting(16);
  encryption.EncryptBlock(data.data(), data.size());
  EXPECT_EQ(testing::ToHex(data), "cdfb1b9c44954ab1662c34f024fa0036");
}

}  // namespace
}  // namespace tdb
