// The encryption of methods that do not encrypt (none, password protection only).
#pragma once

#include "dwCrypt.h"

namespace tdb {

class TTdbNoEncryption : public TTdbEncryption {
 public:
  void EncryptBlock(uint8_t*, size_t) override {}
  void DecryptBlock(uint8_t*, size_t) override {}
};

}  // namespace tdb
