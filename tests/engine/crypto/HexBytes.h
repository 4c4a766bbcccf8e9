// Test helper: bytes from a hexadecimal text and back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tdb::testing {

// Pairs of hex digits become bytes; an odd trailing digit is ignored.
inline std::vector<uint8_t> FromHex(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

inline std::string ToHex(const uint8_t* data, size_t size) {
  static const char* kDigits = "0123456789abcdef";
  std::string hex;
  for (size_t i = 0; i < size; ++i) {
    // Writes two lower-case digits per byte, high nibble first.
    hex += kDigits[data[i] >> 4];
    hex += kDigits[data[i] & 15];
  }
  return hex;
}

// Works with any container offering data() and size(), such as std::vector.
template <class Bytes>
std::string ToHex(const Bytes& bytes) {
  return ToHex(bytes.data(), bytes.size());
}

}  // namespace tdb::testing
