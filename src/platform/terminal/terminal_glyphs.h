// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// How a code page 437 character is drawn on a terminal whose locale is not
// UTF-8: frames, arrows, blocks and triangles from the terminal's
// line-drawing set (the letters of curses' ACS characters) where it has
// them, other characters as the locale has them, else an ASCII stand-in.

#include <cstdint>
#include <functional>

namespace qm {

struct NarrowGlyph {
  enum Kind {
    acs,     // ch is the ACS letter ('q' is ACS_HLINE, '0' ACS_BLOCK ...)
    locale,  // ch is the Unicode character, which the locale can encode
    ascii,   // ch is a printable ASCII character
  };
  Kind kind;
  char32_t ch;
  bool operator==(const NarrowGlyph&) const = default;
};

// The ACS letter of a frame, arrow, block or triangle character, or 0.
char acs_letter(uint8_t cp437);

// terminal_has: whether the terminal's line-drawing set has an ACS letter;
// locale_has: whether the locale can show a Unicode character.
NarrowGlyph narrow_glyph(uint8_t cp437, const std::function<bool(char)>& terminal_has,
                         const std::function<bool(char32_t)>& locale_has);

}  // namespace qm
