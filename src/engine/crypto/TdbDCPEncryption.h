// Block encryption with a standard cipher (Blowfish, Rijndael) in cipher block chaining.
//
// Every disk block is encrypted on its own: each EncryptBlock/DecryptBlock call starts the
// chain from the same initial vector, the encryption of an all-zero cipher block. So the
// same plain block gives the same bytes wherever it is written. A tail shorter than one
// cipher block is XOR-ed with the encryption of the current chaining value (the last cipher
// block of the call, or the initial vector), which keeps every block's size unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <array>

#include "dwBlockCipher.h"
#include "dwCrypt.h"

namespace tdb {

class TTdbDCPEncryption : public TTdbEncryption {
 public:
  explicit TTdbDCPEncryption(std::unique_ptr<TdwBlockCipher> cipher);

  void EncryptBlock(uint8_t* data, size_t size) override;
  void DecryptBlock(uint8_t* data, size_t size) override;

 private:
  void XorTail(const uint8_t* chain, uint8_t* tail, size_t size) const;

  // Large enough for the widest cipher block used (16 bytes).
  using TChainBlock = std::array<uint8_t, 16>;

  std::unique_ptr<TdwBlockCipher> FCipher;
  TChainBlock FInitialVector{};
};

// Blowfish with the 128-bit key MD5(UTF-16LE pass phrase).
class TTdbBlowfishEncryption : public TTdbDCPEncryption {
 public:
  explicit TTdbBlowfishEncryption(const std::u16string& passPhrase);
};

// Rijndael (AES-128) with the key MD5(UTF-16LE pass phrase).
class TTdbRijndaelEncryption : public TTdbDCPEncryption {
 public:
  explicit TTdbRijndaelEncryption(const std::u16string& passPhrase);
};

}  // namespace tdb
