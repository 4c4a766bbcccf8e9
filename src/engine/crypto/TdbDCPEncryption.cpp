/*
 * Implements the chained encryption declared in the header over any TdwBlockCipher, in place and
 * without changing the length; the Blowfish and Rijndael classes only pick the cipher and key it
 * with the MD5 of the pass phrase.
 */
#include "TdbDCPEncryption.h"

#include <algorithm>
#include <cassert>

namespace tdb {

TTdbDCPEncryption::TTdbDCPEncryption(std::unique_ptr<TdwBlockCipher> cipher)
    : FCipher(std::move(cipher)) {
  // The chaining buffer holds 16 bytes, so a cipher with wider blocks cannot be used.
  assert(FCipher->BlockSize() <= FInitialVector.size());
  FCipher->EncryptBlock(FInitialVector.data(), FInitialVector.data());
}

void TTdbDCPEncryption::XorTail(const uint8_t* chain, uint8_t* tail, size_t size) const {
  TChainBlock stream{};
  FCipher->EncryptBlock(chain, stream.data());
  for (size_t i = 0; i < size; ++i) tail[i] ^= stream[i];
}

void TTdbDCPEncryption::EncryptBlock(uint8_t* data, size_t size) {
  const size_t blockSize = FCipher->BlockSize();
  const uint8_t* chain = FInitialVector.data();
  size_t offset = 0;
  for (; offset + blockSize <= size; offset += blockSize) {
    uint8_t* block = data + offset;
    for (size_t i = 0; i < blockSize; ++i) block[i] ^= chain[i];
    FCipher->EncryptBlock(block, block);
    // The chaining value is the cipher block just written, read straight from data.
    chain = block;
  }
  // Example with 8-byte Blowfish blocks and size 20: two blocks are chained and the last 4 bytes
  // are XOR-ed with the encryption of the second cipher block.
  if (offset < size) XorTail(chain, data + offset, size - offset);
}

void TTdbDCPEncryption::DecryptBlock(uint8_t* data, size_t size) {
  const size_t blockSize = FCipher->BlockSize();
  TChainBlock chain = FInitialVector;
  TChainBlock cipherBlock{};
  size_t offset = 0;
  for (; offset + blockSize <= size; offset += blockSize) {
    uint8_t* block = data + offset;
    // Decrypting overwrites the block, so its cipher bytes are saved first; after the swap they
    // chain into the next block and into the tail.
    std::copy_n(block, blockSize, cipherBlock.begin());
    FCipher->DecryptBlock(block, block);
    for (size_t i = 0; i < blockSize; ++i) block[i] ^= chain[i];
    chain.swap(cipherBlock);
  }
  if (offset < size) XorTail(chain.data(), data + offset, size - offset);
}

TTdbBlowfishEncryption::TTdbBlowfishEncryption(const std::u16string& passPhrase)
    : TTdbDCPEncryption(NewBlowfishCipher(Md5OfUtf16(passPhrase))) {}

TTdbRijndaelEncryption::TTdbRijndaelEncryption(const std::u16string& passPhrase)
    : TTdbDCPEncryption(NewRijndaelCipher(Md5OfUtf16(passPhrase))) {}

}  // namespace tdb
