/*
 * Checks TdwCryptor, which takes an encryption method and a key, builds its encryption on
 * Initialize and drops it again when the key or method changes. MakeCryptor sets the method before
 * the key and leaves initialisation to each test. The tests cover which keys yield an encryption,
 * the password each method derives, key comparison through IsCorrectEncryption, and the mapping
 * between methods and the stored method byte.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "TdbError.h"
#include "TdbFastEncryption.h"
#include "dwCrypt.h"

namespace tdb {
namespace {

using M = TdwEncryptionMethod;

std::unique_ptr<TdwCryptor> MakeCryptor(M method, const std::u16string& key) {
  auto cryptor = std::make_unique<TdwCryptor>();
  cryptor->SetEncryptionMethod(method);
  cryptor->SetKey(key);
  return cryptor;
}

// An empty key is refused by every method but emNone. emClassic1 needs a number after the last ";"
// that fits in int32: -2147483648 passes, while 2147483648, "12a", an empty number or no ";" fail.
// The part before may itself hold ";".
TEST(Cryptor, InitializeAcceptsOnlyUsableKeys) {
  const struct {
    M method;
    std::u16string key;
    bool usable;
  } cases[] = {
      {M::emNone, u"", true},
      {M::emProtection, u"", false},
      {M::emFast, u"", false},
      {M::emBlowfish, u"", false},
      {M::emRijndael, u"x", true},
      {M::emFast, u"titok", true},
      {M::emClassic1, u"titok;1234", true},
      {M::emClassic1, u"ti;tok;-2147483648", true},
      {M::emClassic1, u"titok;2147483648", false},
      {M::emClassic1, u"titok;12a", false},
      {M::emClassic1, u"titok;", false},
      {M::emClassic1, u"titok", false},
      {M::emClassic5, u"titok;kód", true},
  };
  for (const auto& c : cases) {
    auto cryptor = MakeCryptor(c.method, c.key);
    // Initialize's answer and whether Encryption() is set must agree in every case.
    EXPECT_EQ(cryptor->Initialize(), c.usable) << static_cast<int>(c.method);
    EXPECT_EQ(cryptor->Encryption() != nullptr, c.usable);
  }
}

TEST(Cryptor, UnusableClassicKeyIsError186) {
  auto cryptor = MakeCryptor(M::emClassic1, u"titok;abc");
  try {
    // InitializeOrRaise turns the same refusal into ETdbEngine with code 186.
    cryptor->InitializeOrRaise();
    FAIL() << "no error";
  } catch (const ETdbEngine& e) {
    EXPECT_EQ(e.Code(), 186);
  }
}

TEST(Cryptor, PasswordByMethod) {
  // For emClassic1 the password is the text before the last ";", cut to ten characters and
  // upper-cased: "geheimwort12;x" gives "GEHEIMWORT", and "ár;b" gives "ÁR;B". emProtection keeps
  // the first ten characters as written; emFast and emNone answer empty.
  EXPECT_EQ(MakeCryptor(M::emClassic1, u"geheimwort12;x;42")->Password(), u"GEHEIMWORT");
  EXPECT_EQ(MakeCryptor(M::emClassic1, u"ár;b;7")->Password(), u"ÁR;B");
  EXPECT_EQ(MakeCryptor(M::emProtection, u"abcdefghijklm")->Password(), u"abcdefghij");
  EXPECT_EQ(MakeCryptor(M::emFast, u"abc")->Password(), u"");
  EXPECT_EQ(MakeCryptor(M::emNone, u"abc")->Password(), u"");
}

TEST(Cryptor, IsCorrectEncryptionComparesKeys) {
  auto a = MakeCryptor(M::emFast, u"alma");
  auto b = MakeCryptor(M::emFast, u"alma");
  auto c = MakeCryptor(M::emFast, u"körte");
  auto d = MakeCryptor(M::emRijndael, u"alma");
  for (auto* cryptor : {a.get(), b.get(), c.get(), d.get()}) ASSERT_TRUE(cryptor->Initialize());
  // Only the same method with the same key compares true; another key, another method or null
  // compare false.
  EXPECT_TRUE(a->IsCorrectEncryption(b->Encryption()));
  EXPECT_FALSE(a->IsCorrectEncryption(c->Encryption()));
  EXPECT_FALSE(a->IsCorrectEncryption(d->Encryption()));
  EXPECT_FALSE(a->IsCorrectEncryption(nullptr));
}

TEST(Cryptor, ClassicKeysUseTheCodePart) {
  auto classic1 = MakeCryptor(M::emClassic1, u"egy;1234");
  auto classic5 = MakeCryptor(M::emClassic5, u"egy;kód");
  auto classic5OtherPassword = MakeCryptor(M::emClassic5, u"kettő;kód");
  ASSERT_TRUE(classic1->Initialize());
  ASSERT_TRUE(classic5->Initialize());
  ASSERT_TRUE(classic5OtherPassword->Initialize());
  TTdbFastEncryption byNumber(1234);
  TTdbFastEncryption byHash(TTdbFastEncryption::KeyHash(u"kód"));
  // Classic keys encrypt by the part after the last ";": emClassic1 reads it as a number and
  // emClassic5 takes its KeyHash. Two emClassic5 keys with different passwords but the same code
  // therefore compare equal.
  EXPECT_TRUE(classic1->IsCorrectEncryption(&byNumber));
  EXPECT_TRUE(classic5->IsCorrectEncryption(&byHash));
  EXPECT_TRUE(classic5->IsCorrectEncryption(classic5OtherPassword->Encryption()));
}

TEST(Cryptor, ChangingKeyOrMethodDropsTheEncryption) {
  auto cryptor = MakeCryptor(M::emFast, u"alma");
  ASSERT_TRUE(cryptor->Initialize());
  // SetKey drops the encryption, so EncryptBlock throws std::logic_error until Initialize runs
  // again; under emNone it leaves the byte unchanged without any Initialize.
  cryptor->SetKey(u"körte");
  EXPECT_EQ(cryptor->Encryption(), nullptr);
  uint8_t byte = 1;
  EXPECT_THROW(cryptor->EncryptBlock(&byte, 1), std::logic_error);
  cryptor->SetEncryptionMethod(M::emNone);
  cryptor->EncryptBlock(&byte, 1);
  EXPECT_EQ(byte, 1);
}

TEST(Cryptor, StoredMethodConversion) {
  using S = TTdbEncryptionMethod;
  // Both classic methods are stored as temClassic, so a stored classic byte reads back as
  // emClassic5.
  EXPECT_EQ(ToStoredEncryptionMethod(M::emClassic1), S::temClassic);
  EXPECT_EQ(ToStoredEncryptionMethod(M::emClassic5), S::temClassic);
  EXPECT_EQ(ToStoredEncryptionMethod(M::emRijndael), S::temRijndael);
  const struct {
    uint8_t stored;
    M method;
  } reads[] = {{0, M::emNone},       {1, M::emNone},     {2, M::emProtection}, {3, M::emClassic5},
               {4, M::emFast},       {5, M::emBlowfish}, {6, M::emRijndael},   {7, M::emNone},
               {255, M::emNone}};
  // Stored values 0, 1, 7 and 255 all read back as emNone.
  for (const auto& r : reads) EXPECT_EQ(FromStoredEncryptionMethod(r.stored), r.method) << int{r.stored};
}

}  // namespace
}  // namespace tdb
