// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/keyboard.h"

#include <cstring>
#include <initializer_list>

namespace qm {

namespace {
// US layout, one row of the keyboard at a time: unshifted and shifted
// characters share the scan code.
struct Row {
  uint8_t first_scan;
  const char* plain;
  const char* shifted;
};
constexpr Row kKeyRows[] = {
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
};
}  // namespace

uint16_t ascii_key(char c) {
  if (c == ' ') return key::kSpace;
  if (c == '\r' || c == '\n') return key::kEnter;
  if (c == '\b') return key::kBackspace;
  if (c == '\t') return key::kTab;
  if (c == 0x1B) return key::kEsc;
  if (c == 0) return 0;
  if (c >= 1 && c <= 26) {  // Ctrl and a letter: the letter's scan code
    uint16_t letter = ascii_key(static_cast<char>(c + 'a' - 1));
    return static_cast<uint16_t>((letter & 0xFF00) | static_cast<uint8_t>(c));
  }
  for (const Row& row : kKeyRows) {
    for (const char* set : {row.plain, row.shifted}) {
      if (const char* p = std::strchr(set, c)) {
        auto scan = static_cast<uint16_t>(row.first_scan + (p - set));
        return static_cast<uint16_t>(scan << 8 | static_cast<uint8_t>(c));
      }
    }
  }
  return 0;
}

}  // namespace qm
