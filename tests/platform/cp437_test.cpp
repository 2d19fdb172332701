// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// The glyphs the station's screens draw, and the control-range ones that
// a plain conversion would lose.
TEST(Cp437, ScreenGlyphsAsUnicode) {
  struct Case {
    uint8_t ch;
    char32_t want;
  };
  const Case cases[] = {
      {0xC4, U'─'}, {0xB3, U'│'}, {0xDA, U'┌'}, {0xBF, U'┐'}, {0xC0, U'└'}, {0xD9, U'┘'},
      {0xC2, U'┬'}, {0xC1, U'┴'}, {0xC3, U'├'}, {0xB4, U'┤'}, {0xC5, U'┼'}, {0xCD, U'═'},
      {0xBA, U'║'}, {0xC9, U'╔'}, {0xBB, U'╗'}, {0xC8, U'╚'}, {0xBC, U'╝'}, {0x10, U'►'},
      {0x11, U'◄'}, {0x1E, U'▲'}, {0x1F, U'▼'}, {0x18, U'↑'}, {0x19, U'↓'}, {0x1A, U'→'},
      {0x1B, U'←'}, {0xDB, U'█'}, {0xDD, U'▌'}, {0xB0, U'░'}, {0xB1, U'▒'}, {0xB2, U'▓'},
      {0x07, U'•'}, {0x7F, U'⌂'}, {0x00, U' '},  {0x41, U'A'}, {0x20, U' '}, {0x7E, U'~'},
      {0x80, U'Ç'}, {0xE1, U'ß'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cp437_to_unicode(c.ch), c.want) << std::hex << int(c.ch);
}

TEST(Cp437, EveryByteHasAVisibleDistinctGlyph) {
  // Two bytes sharing a glyph would make two screens look alike; 0x00,
  // 0x20 and 0xFF are all blanks on the PC.
  for (int a = 0; a < 256; ++a) {
    EXPECT_NE(cp437_to_unicode(a), 0u) << a;
    for (int b = a + 1; b < 256; ++b) {
      if ((a == 0 && b == 0x20)) continue;
      EXPECT_NE(cp437_to_unicode(a), cp437_to_unicode(b)) << a << " " << b;
    }
  }
}

TEST(Cp437, AsciiStandInsKeepBoxesReadable) {
  EXPECT_EQ(cp437_to_ascii(0xC4), '-');
  EXPECT_EQ(cp437_to_ascii(0xB3), '|');
  for (uint8_t corner : {0xDA, 0xBF, 0xC0, 0xD9, 0xC5}) EXPECT_EQ(cp437_to_ascii(corner), '+');
  EXPECT_EQ(cp437_to_ascii(0xDB), '#');
  EXPECT_EQ(cp437_to_ascii(0x11), '<');
  EXPECT_EQ(cp437_to_ascii(0x10), '>');
  EXPECT_EQ(cp437_to_ascii(0x1E), '^');
  EXPECT_EQ(cp437_to_ascii(0x1F), 'v');
  EXPECT_EQ(cp437_to_ascii('Q'), 'Q');
  for (int b = 0; b < 256; ++b) {
    const char c = cp437_to_ascii(static_cast<uint8_t>(b));
    EXPECT_TRUE(c >= 0x20 && c < 0x7F) << b;
  }
}

// Typed characters come back to the byte whose glyph they are.
TEST(Cp437, UnicodeBackToItsByte) {
  for (int b = 1; b < 256; ++b)
    EXPECT_EQ(unicode_to_cp437(cp437_to_unicode(static_cast<uint8_t>(b))), b) << b;
  EXPECT_EQ(unicode_to_cp437(U' '), 0x20);
  EXPECT_EQ(unicode_to_cp437(U'\0'), 0x00);
  EXPECT_EQ(unicode_to_cp437(U'\r'), 0x0D);  // controls stay controls
  EXPECT_EQ(unicode_to_cp437(U'é'), 0x82);
  EXPECT_EQ(unicode_to_cp437(U'─'), 0xC4);
  EXPECT_EQ(unicode_to_cp437(U'\u00A0'), 0xFF);
  for (char32_t other : {U'€', U'\u00A4', U'\u0430', U'\u0080', U'\U0001F600', U'\uFFFD'})
    EXPECT_FALSE(unicode_to_cp437(other)) << std::hex << uint32_t(other);
}

}  // namespace
}  // namespace qm
