// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/terminal_glyphs.h"

#include "platform/cp437.h"

namespace qm {

namespace {
// Frames of 0xB3 to 0xDA, double and mixed lines drawn single: the ACS set
// has single lines only.
constexpr char kFrames[] = {
    'x', 'u', 'u', 'u', 'k', 'k', 'u', 'x', 'k', 'j', 'j', 'j', 'k',  // B3..BF
    'm', 'v', 'w', 't', 'q', 'n', 't', 't', 'm', 'l', 'v', 'w', 't',  // C0..CC
    'q', 'n', 'v', 'v', 'w', 'w', 'm', 'm', 'l', 'l', 'n', 'n', 'j',  // CD..D9
    'l',                                                              // DA
};
}  // namespace

char acs_letter(uint8_t ch) {
  if (ch >= 0xB3 && ch <= 0xDA) return kFrames[ch - 0xB3];
  switch (ch) {
    case 0x10: case 0x1A: return '+';  // ACS_RARROW
    case 0x11: case 0x1B: return ',';  // ACS_LARROW
    case 0x18: case 0x1E: return '-';  // ACS_UARROW
    case 0x19: case 0x1F: return '.';  // ACS_DARROW
    case 0xB0: case 0xB1: case 0xB2: return 'a';  // ACS_CKBOARD
    case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: return '0';  // ACS_BLOCK
    default: return 0;
  }
}

NarrowGlyph narrow_glyph(uint8_t ch, const std::function<bool(char)>& terminal_has,
                         const std::function<bool(char32_t)>& locale_has) {
  if (ch >= 0x20 && ch < 0x7F) return {NarrowGlyph::ascii, ch};
  if (const char letter = acs_letter(ch)) {
    if (terminal_has(letter)) return {NarrowGlyph::acs, static_cast<char32_t>(letter)};
  } else if (const char32_t u = cp437_to_unicode(ch); u >= 0x80 && locale_has(u)) {
    return {NarrowGlyph::locale, u};
  }
  return {NarrowGlyph::ascii, static_cast<char32_t>(cp437_to_ascii(ch))};
}

}  // namespace qm
