// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Numbers in upper-case hexadecimal, as the screen, the files' views and
// the bus's messages write them.

#include <string>

namespace qm {

// value with at least digits digits, zeros before: "4E", "0123".
inline std::string hex_digits(unsigned value, int digits) {
  std::string text;
  do {
    text.insert(text.begin(), "0123456789ABCDEF"[value & 0xFu]);
    value >>= 4;
  } while (value != 0 || static_cast<int>(text.size()) < digits);
  return text;
}

// A byte as the bus's messages write it: "0x4E".
inline std::string hex(unsigned byte) { return "0x" + hex_digits(byte & 0xFFu, 2); }

}  // namespace qm
