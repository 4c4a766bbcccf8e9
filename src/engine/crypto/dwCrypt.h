// Table encryption: the cryptor holds a table's encryption method and key text and makes the
// encryption object that the file layers call on every block they write or read. Encryption
// works in place, one block at a time, and never changes a block's size.
//
// The interface below is fixed; the implementation lives in dwCrypt.cpp and the cipher files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tdb {

// Methods as the cipher layer knows them.
enum class TdwEncryptionMethod { emNone, emProtection, emClassic1, emClassic5, emFast, emBlowfish, emRijndael };

// Methods as components and table files know them (the stored ordinal).
enum class TTdbEncryptionMethod : uint8_t {
  temDefault, temNone, temProtection, temClassic, temFastEncrypt, temBlowfish, temRijndael
};

// Block encryption of one file's blocks (pages, records, memo and blob blocks).
class TTdbEncryption {
 public:
  virtual ~TTdbEncryption() = default;
  virtual void EncryptBlock(uint8_t* data, size_t size) = 0;
  virtual void DecryptBlock(uint8_t* data, size_t size) = 0;
};

class TdwCryptor {
 public:
  TdwCryptor();  // emNone, empty key
  ~TdwCryptor();
  TdwCryptor(const TdwCryptor&) = delete;
  TdwCryptor& operator=(const TdwCryptor&) = delete;

  TdwEncryptionMethod EncryptionMethod() const { return FEncryptionMethod; }
  void SetEncryptionMethod(TdwEncryptionMethod method);
  const std::u16string& Key() const { return FKey; }
  void SetKey(const std::u16string& key);

  // The password part of the key: the classic password for emClassic1, the first 10
  // characters for emProtection, otherwise empty.
  std::u16string Password() const;

  // False when an encrypting method has an empty key; otherwise creates the encryption
  // object and answers whether one could be made.
  bool Initialize();
  // Initialize, raising engine error 186 when the key cannot be used with the method.
  void InitializeOrRaise();
  void Reset();
  bool CanBeClassic() const;  // the key text contains ";"

  // True when `other` decrypts what this cryptor's encryption encrypts (the numbers
  // 0..999 as 4000 little-endian bytes).
  bool IsCorrectEncryption(TTdbEncryption* other) const;

  // The encryption object made by Initialize, or null when none was made.
  TTdbEncryption* Encryption() const { return FEncryption.get(); }
  void EncryptBlock(uint8_t* data, size_t size) const;
  void DecryptBlock(uint8_t* data, size_t size) const;

 private:
  std::unique_ptr<TTdbEncryption> CreateEncryption() const;

  TdwEncryptionMethod FEncryptionMethod = TdwEncryptionMethod::emNone;
  std::u16string FKey;
  std::unique_ptr<TTdbEncryption> FEncryption;
};

// The simple upper case of a password text (classic passwords, old-layout markers).
std::u16string TdwUpperCase(std::u16string text);

// The stored ordinal of a method (classic methods store temClassic) and back (temClassic reads
// as emClassic5; temDefault and unknown values read as emNone).
TTdbEncryptionMethod ToStoredEncryptionMethod(TdwEncryptionMethod method);
TdwEncryptionMethod FromStoredEncryptionMethod(uint8_t stored);

}  // namespace tdb
