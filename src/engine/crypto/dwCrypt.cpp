/*
 * Builds a table's encryption object from the cryptor's method and key text, and maps methods to
 * and from their stored ordinals. SetEncryptionMethod and SetKey each drop any encryption object
 * already made, so Initialize must run again after either one before blocks are encrypted or
 * decrypted. CreateEncryption chooses the object by method. Classic keys are parsed as
 * "password;code". After a failed or missing Initialize, emNone and emProtection pass blocks
 * through unchanged, while every other method throws from EncryptBlock and DecryptBlock.
 */
#include "dwCrypt.h"

#include <unicode/uchar.h>

#include <optional>
#include <stdexcept>
#include <vector>

#include "TdbDCPEncryption.h"
#include "TdbError.h"
#include "TdbFastEncryption.h"
#include "TdbNoEncryption.h"

namespace tdb {

namespace {

// Password() keeps at most this many UTF-16 units, either of the whole key (emProtection) or of
// its password part (emClassic1).
constexpr size_t kPasswordLength = 10;

// Key text of the classic methods: "password;code", split at the last ";".
struct TClassicKey {
  std::u16string Password;
  std::u16string Code;
};

// Splitting at the last ";" lets the password itself contain ";". For example, "a;b;12" gives the
// password "a;b" and the code "12". A key with no ";" is all password with an empty code, which
// ParseClassicCode rejects, so emClassic1 cannot be initialized with such a key.
TClassicKey SplitClassicKey(const std::u16string& key) {
  const size_t separator = key.rfind(u';');
  if (separator == std::u16string::npos) return {key, {}};
  return {key.substr(0, separator), key.substr(separator + 1)};
}

// A 32-bit signed decimal integer with an optional sign and nothing else.
std::optional<uint32_t> ParseClassicCode(const std::u16string& code) {
  // Accepts "-2147483648" through "2147483647" and returns the two's-complement bits, so "-1"
  // gives 0xFFFFFFFF. Empty text, a lone sign, any other character, or a value outside the int32
  // range gives nullopt.
  size_t i = 0;
  bool negative = false;
  if (i < code.size() && (code[i] == u'-' || code[i] == u'+')) negative = code[i++] == u'-';
  if (i == code.size()) return std::nullopt;
  int64_t value = 0;
  for (; i < code.size(); ++i) {
    if (code[i] < u'0' || code[i] > u'9') return std::nullopt;
    value = value * 10 + (code[i] - u'0');
    // Stopping once the magnitude passes 2^31 keeps the int64 from overflowing on long digit
    // strings. 2^31 itself is allowed because "-2147483648" needs it; the range check after the
    // loop then rejects the positive "2147483648".
    if (value > int64_t{1} << 31) return std::nullopt;
  }
  if (negative) value = -value;
  if (value > INT32_MAX || value < INT32_MIN) return std::nullopt;
  return static_cast<uint32_t>(static_cast<int32_t>(value));
}

}  // namespace

std::u16string TdwUpperCase(std::u16string text) {
  for (char16_t& unit : text) {
    // Surrogate halves are left alone; every other unit maps to its simple upper case when
    // that stays inside the basic plane.
    const UChar32 upper = u_toupper(unit);
    if (upper <= 0xFFFF) unit = static_cast<char16_t>(upper);
  }
  return text;
}

TdwCryptor::TdwCryptor() = default;
TdwCryptor::~TdwCryptor() = default;

void TdwCryptor::SetEncryptionMethod(TdwEncryptionMethod method) {
  FEncryptionMethod = method;
  Reset();
}

void TdwCryptor::SetKey(const std::u16string& key) {
  FKey = key;
  Reset();
}

std::u16string TdwCryptor::Password() const {
  switch (FEncryptionMethod) {
    case TdwEncryptionMethod::emClassic1:
      // The code after ";" is dropped, and the first 10 units of the password part are
      // upper-cased, so "secretpassword1;42" gives "SECRETPASS".
      return TdwUpperCase(SplitClassicKey(FKey).Password.substr(0, kPasswordLength));
    case TdwEncryptionMethod::emProtection:
      return FKey.substr(0, kPasswordLength);
    default:
      return {};
  }
}

bool TdwCryptor::Initialize() {
  // Reset runs first so that a failed call leaves no encryption object from an earlier key or
  // method behind. EncryptBlock and DecryptBlock then throw for the encrypting methods.
  Reset();
  if (FEncryptionMethod != TdwEncryptionMethod::emNone && FKey.empty()) return false;
  // emNone passes with any key, but emClassic1 can still fail here when its code part does not
  // parse.
  FEncryption = CreateEncryption();
  return FEncryption != nullptr;
}

void TdwCryptor::InitializeOrRaise() {
  if (!Initialize()) throw ETdbEngine(186);
}

void TdwCryptor::Reset() { FEncryption.reset(); }

bool TdwCryptor::CanBeClassic() const { return FKey.find(u';') != std::u16string::npos; }

// emClassic1 seeds the fast encryption with the parsed numeric code, emClassic5 with a hash of the
// code text, and emFast with a hash of the whole key. emBlowfish and emRijndael take the whole key
// text.
std::unique_ptr<TTdbEncryption> TdwCryptor::CreateEncryption() const {
  switch (FEncryptionMethod) {
    case TdwEncryptionMethod::emNone:
    case TdwEncryptionMethod::emProtection:
      return std::make_unique<TTdbNoEncryption>();
    case TdwEncryptionMethod::emClassic1: {
      const std::optional<uint32_t> code = ParseClassicCode(SplitClassicKey(FKey).Code);
      if (!code) return nullptr;
      return std::make_unique<TTdbFastEncryption>(*code);
    }
    case TdwEncryptionMethod::emClassic5:
      return std::make_unique<TTdbFastEncryption>(TTdbFastEncryption::KeyHash(SplitClassicKey(FKey).Code));
    case TdwEncryptionMethod::emFast:
      return std::make_unique<TTdbFastEncryption>(TTdbFastEncryption::KeyHash(FKey));
    case TdwEncryptionMethod::emBlowfish:
      return std::make_unique<TTdbBlowfishEncryption>(FKey);
    case TdwEncryptionMethod::emRijndael:
      return std::make_unique<TTdbRijndaelEncryption>(FKey);
  }
  // Reached only for a value outside the enumerators.
  return nullptr;
}

bool TdwCryptor::IsCorrectEncryption(TTdbEncryption* other) const {
  if (FEncryption == nullptr || other == nullptr) return false;
  constexpr uint32_t kNumbers = 1000;
  // Holds the numbers 0..999, each as four little-endian bytes, so 258 becomes 02 01 00 00.
  std::vector<uint8_t> block(kNumbers * 4);
  for (uint32_t n = 0; n < kNumbers; ++n)
    for (int b = 0; b < 4; ++b) block[n * 4 + b] = static_cast<uint8_t>(n >> (8 * b));
  // The copy is taken before the calls because both of them work in place on block.
  const std::vector<uint8_t> plain = block;
  FEncryption->EncryptBlock(block.data(), block.size());
  other->DecryptBlock(block.data(), block.size());
  return block == plain;
}

// Until Initialize succeeds, or after SetKey or SetEncryptionMethod has reset the object, emNone
// and emProtection leave the data untouched and the other methods throw.
void TdwCryptor::EncryptBlock(uint8_t* data, size_t size) const {
  if (FEncryption) {
    FEncryption->EncryptBlock(data, size);
  } else if (FEncryptionMethod != TdwEncryptionMethod::emNone &&
             FEncryptionMethod != TdwEncryptionMethod::emProtection) {
    throw std::logic_error("Cipher not initialized");
  }
}

void TdwCryptor::DecryptBlock(uint8_t* data, size_t size) const {
  if (FEncryption) {
    FEncryption->DecryptBlock(data, size);
  } else if (FEncryptionMethod != TdwEncryptionMethod::emNone &&
             FEncryptionMethod != TdwEncryptionMethod::emProtection) {
    throw std::logic_error("Cipher not initialized");
  }
}

// emClassic1 and emClassic5 both store temClassic, and FromStoredEncryptionMethod reads that back
// as emClassic5, so a stored emClassic1 comes back as emClassic5.
TTdbEncryptionMethod ToStoredEncryptionMethod(TdwEncryptionMethod method) {
  switch (method) {
    case TdwEncryptionMethod::emNone: return TTdbEncryptionMethod::temNone;
    case TdwEncryptionMethod::emProtection: return TTdbEncryptionMethod::temProtection;
    case TdwEncryptionMethod::emClassic1:
    case TdwEncryptionMethod::emClassic5: return TTdbEncryptionMethod::temClassic;
    case TdwEncryptionMethod::emFast: return TTdbEncryptionMethod::temFastEncrypt;
    case TdwEncryptionMethod::emBlowfish: return TTdbEncryptionMethod::temBlowfish;
    case TdwEncryptionMethod::emRijndael: return TTdbEncryptionMethod::temRijndael;
  }
  return TTdbEncryptionMethod::temNone;
}

TdwEncryptionMethod FromStoredEncryptionMethod(uint8_t stored) {
  switch (static_cast<TTdbEncryptionMethod>(stored)) {
    case TTdbEncryptionMethod::temProtection: return TdwEncryptionMethod::emProtection;
    case TTdbEncryptionMethod::temClassic: return TdwEncryptionMethod::emClassic5;
    case TTdbEncryptionMethod::temFastEncrypt: return TdwEncryptionMethod::emFast;
    case TTdbEncryptionMethod::temBlowfish: return TdwEncryptionMethod::emBlowfish;
    case TTdbEncryptionMethod::temRijndael: return TdwEncryptionMethod::emRijndael;
    default: return TdwEncryptionMethod::emNone;
  }
}

}  // namespace tdb
