// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/terminal_glyphs.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// These stand for the terminal's line-drawing set: given an acsc letter, they tell whether the
// terminal can draw it.
bool has_all(char) { return true; }
bool has_none(char) { return false; }
// vt100-like: lines and corners, no arrows or blocks (xterm's acsc)
bool lines_only(char c) { return std::string_view("jklmnqtuvwxa").find(c) != std::string_view::npos; }
// Refuses even ASCII, so narrow_glyph has to settle plain characters such as 'A' without the
// locale's consent.
bool ascii_locale(char32_t) { return false; }
// Latin-1 is the first 256 code points of Unicode, so the comparison is enough: é (0xE9) passes, α
// (0x3B1) does not.
bool latin1_locale(char32_t u) { return u <= 0xFF; }

// Expected values in short form. The kind says how to read ch: as a line-drawing letter for acs,
// as the character itself for ascii.
NarrowGlyph acs(char c) { return {NarrowGlyph::acs, static_cast<char32_t>(c)}; }
NarrowGlyph ascii(char c) { return {NarrowGlyph::ascii, static_cast<char32_t>(c)}; }

TEST(TerminalGlyphs, FramesArrowsAndBlocksUseLineDrawing) {
  struct Case {
    uint8_t ch;
    NarrowGlyph with_all, with_lines_only, with_none;
  };
  // Each glyph falls back by itself, not the set as a whole: with lines_only, ▒ keeps its letter
  // 'a' while █, whose '0' is not in the list, becomes '#'.
  const Case cases[] = {
      {0xC4, acs('q'), acs('q'), ascii('-')},  // ─
      {0xB3, acs('x'), acs('x'), ascii('|')},  // │
      {0xDA, acs('l'), acs('l'), ascii('+')},  // ┌
      {0xBF, acs('k'), acs('k'), ascii('+')},  // ┐
      {0xC0, acs('m'), acs('m'), ascii('+')},  // └
      {0xD9, acs('j'), acs('j'), ascii('+')},  // ┘
      {0xCD, acs('q'), acs('q'), ascii('-')},  // ═ drawn single
      {0xC9, acs('l'), acs('l'), ascii('+')},  // ╔
      {0xCE, acs('n'), acs('n'), ascii('+')},  // ╬
      {0x1E, acs('-'), ascii('^'), ascii('^')},  // ▲
      {0x1F, acs('.'), ascii('v'), ascii('v')},  // ▼
      {0x11, acs(','), ascii('<'), ascii('<')},  // ◄
      {0x10, acs('+'), ascii('>'), ascii('>')},  // ►
      {0x18, acs('-'), ascii('^'), ascii('^')},  // ↑
      {0xDB, acs('0'), ascii('#'), ascii('#')},  // █
      {0xDD, acs('0'), ascii('#'), ascii('#')},  // ▌, the progress mark
      {0xB1, acs('a'), acs('a'), ascii('#')},  // ▒
  };
  for (const Case& c : cases) {
    EXPECT_EQ(narrow_glyph(c.ch, has_all, ascii_locale), c.with_all) << int(c.ch);
    EXPECT_EQ(narrow_glyph(c.ch, lines_only, latin1_locale), c.with_lines_only) << int(c.ch);
    EXPECT_EQ(narrow_glyph(c.ch, has_none, ascii_locale), c.with_none) << int(c.ch);
  }
}

// Other characters as the locale has them, else a stand-in.
TEST(TerminalGlyphs, OthersFromTheLocaleElseAStandIn) {
  EXPECT_EQ(narrow_glyph('A', has_none, ascii_locale), ascii('A'));
  EXPECT_EQ(narrow_glyph(' ', has_all, ascii_locale), ascii(' '));
  EXPECT_EQ(narrow_glyph(0x00, has_all, ascii_locale), ascii(' '));
  // has_all accepts whatever letter it is asked about, yet é comes from the locale: line drawing
  // serves only characters that have a letter there.
  EXPECT_EQ(narrow_glyph(0x82, has_all, latin1_locale), (NarrowGlyph{NarrowGlyph::locale, U'é'}));
  EXPECT_EQ(narrow_glyph(0xF8, has_all, latin1_locale), (NarrowGlyph{NarrowGlyph::locale, U'°'}));
  EXPECT_EQ(narrow_glyph(0x82, has_all, ascii_locale), ascii('?'));
  EXPECT_EQ(narrow_glyph(0xE0, has_all, latin1_locale), ascii('?'));  // α: not in Latin-1
  EXPECT_EQ(narrow_glyph(0x01, has_all, latin1_locale), ascii('?'));  // ☺
}

TEST(TerminalGlyphs, EveryByteGetsSomethingPrintable) {
  for (int b = 0; b < 256; ++b) {
    // The poorest terminal, with neither line drawing nor a locale character, so each byte must
    // end in the ASCII fallback. The upper bound leaves out 0x7F, which is a control.
    const NarrowGlyph g = narrow_glyph(static_cast<uint8_t>(b), has_none, ascii_locale);
    EXPECT_EQ(g.kind, NarrowGlyph::ascii) << b;
    EXPECT_TRUE(g.ch >= 0x20 && g.ch < 0x7F) << b;
  }
}

}  // namespace
}  // namespace qm
