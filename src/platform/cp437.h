// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Code page 437, the PC's character set, as terminals show it.

#include <cstdint>
#include <optional>

namespace qm {

// The Unicode character of a CP437 byte; the control range shows its PC
// glyphs (smileys, arrows, triangles) and 0 shows as a blank.
char32_t cp437_to_unicode(uint8_t ch);

// The CP437 byte of a Unicode character: ASCII (controls included) as
// itself, and each glyph cp437_to_unicode gives as its byte; empty for any
// other character.
std::optional<uint8_t> unicode_to_cp437(char32_t ch);

// An ASCII stand-in for terminals without Unicode: lines and corners as
// - | +, blocks as #, arrows as < > ^ v, anything else unprintable as ?.
char cp437_to_ascii(uint8_t ch);

}  // namespace qm
