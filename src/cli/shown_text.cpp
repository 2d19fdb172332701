// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/shown_text.h"

#include <cstdio>

namespace qm {

// Escapes control bytes in one pass over the text and copies the others unchanged, so the result
// can be longer than the input.
std::string shown(std::string_view text) {
  std::string out;
  auto hex = [&](unsigned char b) {
    char esc[8];
    std::snprintf(esc, sizeof esc, "\\x%02X", b);
    out += esc;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7F || (b >= 0x80 && b < 0xA0)) {
      hex(b);
    } else if (b == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      // Both bytes are escaped and ++i consumes the second: C2 9B becomes \xC2\x9B, while C2 A9 is
      // copied as it stands.
      hex(b);
      hex(static_cast<unsigned char>(text[++i]));
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace qm
