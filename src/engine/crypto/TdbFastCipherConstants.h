// The fast cipher's fixed constants, kept together because tables encrypted with the fast
// cipher are readable only with exactly these values. Changing any of them makes every
// existing fast-encrypted table unreadable (the check text no longer matches).
//
// Each pass of the cipher runs the register steps with four 16-bit constants (a, b, x, y):
// a and b are added to the two registers, x and y are XOR-ed into them when the parity test
// fires. 0x7537 (pass 1, x) and 0x5661 (pass 2, a) are inherited; the other ten are this
// project's own choice, as is the starting value of the key hash.
#pragma once

#include <cstdint>

namespace tdb::fastcipher {

struct TPassConstants {
  uint16_t a, b, x, y;
};

constexpr TPassConstants kPass1{0x68A5, 0xC93E, 0x7537, 0xD350};
constexpr TPassConstants kPass2{0x5661, 0x0E07, 0x91B2, 0x60AB};
constexpr TPassConstants kPass3{0x6C67, 0x77E0, 0x894D, 0x48F1};

// Starting value of the 32-bit key hash of a text (pass phrase or classic code text).
constexpr uint32_t kKeyHashStart = 0x5A17C3E9;

}  // namespace tdb::fastcipher
