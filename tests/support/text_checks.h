// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Checks of what the station writes for others to read, and the fixed
// time its records are written with in tests.

#include <cstddef>
#include <string_view>

#include "platform/host/wall_clock.h"

namespace qm::test {

// Whether text is UTF-8, as JSON must be.
inline bool valid_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    auto b = static_cast<unsigned char>(text[i]);
    size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
    if (n == 0 || i + n > text.size()) return false;
    for (size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

// 2024-03-05T14:07:09+01:00, the time of the README's example records.
inline LocalTime fixed_time() {
  LocalTime t;
  t.tm.tm_year = 124;
  t.tm.tm_mon = 2;
  t.tm.tm_mday = 5;
  t.tm.tm_hour = 14;
  t.tm.tm_min = 7;
  t.tm.tm_sec = 9;
  t.utc_offset = 3600;
  return t;
}

}  // namespace qm::test
