// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/terminal_colours.h"

#include <gtest/gtest.h>

#include <set>

namespace qm {
namespace {

// curses colour numbers
constexpr short kBlack = 0, kRed = 1, kGreen = 2, kYellow = 3, kBlue = 4, kWhite = 7;

// The number of colours does not settle the depth alone; the pairs must cover it too. Sixteen
// foregrounds on 8 backgrounds take 128 pairs, so 16 colours with 64 pairs fall back to eight, and
// 8 colours with 8 pairs, short of 8x8 = 64, give none. A false first argument overrules both
// figures.
TEST(TerminalColours, DepthFromTheTerminalsFigures) {
  EXPECT_EQ(colour_depth(true, 8, 64), ColourDepth::eight);  // xterm, screen, linux
  EXPECT_EQ(colour_depth(true, 16, 256), ColourDepth::sixteen);
  EXPECT_EQ(colour_depth(true, 256, 65536), ColourDepth::sixteen);
  EXPECT_EQ(colour_depth(true, 16, 64), ColourDepth::eight);  // too few pairs for 16x8
  EXPECT_EQ(colour_depth(true, 8, 8), ColourDepth::none);
  EXPECT_EQ(colour_depth(false, 256, 65536), ColourDepth::none);
}

// The PC has blue in bit 0 and red in bit 2, curses the reverse, so 1 and 4 trade places while 0,
// 2 and 7 stay. Bit 3, the bright bit, is kept: 14 is 8 + 6, 6 becomes 3, and the result is 11.
TEST(TerminalColours, PcNumbersBecomeCursesNumbers) {
  EXPECT_EQ(curses_colour(0), kBlack);
  EXPECT_EQ(curses_colour(1), kBlue);
  EXPECT_EQ(curses_colour(2), kGreen);
  EXPECT_EQ(curses_colour(4), kRed);
  EXPECT_EQ(curses_colour(6), kYellow);  // brown
  EXPECT_EQ(curses_colour(7), kWhite);
  EXPECT_EQ(curses_colour(14), kYellow + 8);
  EXPECT_EQ(curses_colour(15), kWhite + 8);
}

// The station's colour roles, as each kind of terminal shows them.
TEST(TerminalColours, StationAttributes) {
  struct Case {
    uint8_t attr;
    ColourDepth depth;
    PairColours shown;
    bool bold, blink;
  };
  // Bits 0-3 of attr are the foreground, 4-6 the background, 7 the blink. 0x8E is blink, black
  // background, foreground 14: with eight colours that is yellow plus bold, with sixteen it is
  // colour 3 + 8 and bold stays off, since the number itself carries the brightness.
  const Case cases[] = {
      {0x1F, ColourDepth::eight, {kWhite, kBlue}, true, false},
      {0x1E, ColourDepth::eight, {kYellow, kBlue}, true, false},
      {0x12, ColourDepth::eight, {kGreen, kBlue}, false, false},
      {0x0E, ColourDepth::eight, {kYellow, kBlack}, true, false},
      {0x02, ColourDepth::eight, {kGreen, kBlack}, false, false},
      {0x04, ColourDepth::eight, {kRed, kBlack}, false, false},
      {0x8E, ColourDepth::eight, {kYellow, kBlack}, true, true},
      {0x07, ColourDepth::eight, {kWhite, kBlack}, false, false},
      {0x70, ColourDepth::eight, {kBlack, kWhite}, false, false},
      {0x1F, ColourDepth::sixteen, {kWhite + 8, kBlue}, false, false},
      {0x1E, ColourDepth::sixteen, {kYellow + 8, kBlue}, false, false},
      {0x8E, ColourDepth::sixteen, {kYellow + 8, kBlack}, false, true},
      {0x04, ColourDepth::sixteen, {kRed, kBlack}, false, false},
      {0x70, ColourDepth::sixteen, {kBlack, kWhite}, false, false},
  };
  for (const Case& c : cases) {
    const TermStyle s = term_style(c.attr, c.depth);
    SCOPED_TRACE(testing::Message() << std::hex << int(c.attr) << " depth " << int(c.depth));
    // Compares the colours that reach the screen, not the pair number, so the pairs may be
    // renumbered without touching this table.
    EXPECT_EQ(shown_colours(s, c.depth), c.shown);
    EXPECT_EQ(s.bold, c.bold);
    EXPECT_EQ(s.blink, c.blink);
  }
}

// Every attribute must get its own look out of the pairs the terminal has:
// the pair numbers stay in range, pair 0 (the terminal's own colours) is
// never used, and no two attributes look the same.
TEST(TerminalColours, PairsFitAndKeepAttributesApart) {
  for (ColourDepth depth : {ColourDepth::eight, ColourDepth::sixteen}) {
    std::set<std::tuple<short, short, bool, bool>> looks;
    for (int attr = 0; attr < 256; ++attr) {
      const TermStyle s = term_style(static_cast<uint8_t>(attr), depth);
      // ASSERT, not EXPECT: a pair number out of range must stop the test before shown_colours is
      // asked about it.
      ASSERT_GT(s.pair, 0) << attr;
      ASSERT_LT(s.pair, pairs_needed(depth)) << attr;
      const PairColours shown = shown_colours(s, depth);
      EXPECT_EQ(shown.bg, curses_colour((attr >> 4) & 7)) << attr;
      looks.insert({shown.fg, shown.bg, s.bold, s.blink});
    }
    // 16 foregrounds x 8 backgrounds x blink make 256. With eight colours, 8 x 8 x bold x blink is
    // also just 256, so no combination is spare and a single clash shows here.
    EXPECT_EQ(looks.size(), 256u);
  }
}

TEST(TerminalColours, MonochromeKeepsBrightAndInverse) {
  EXPECT_TRUE(term_style(0x0F, ColourDepth::none).bold);
  EXPECT_FALSE(term_style(0x07, ColourDepth::none).bold);
  EXPECT_TRUE(term_style(0x70, ColourDepth::none).reverse);
  EXPECT_FALSE(term_style(0x1F, ColourDepth::none).reverse);
  EXPECT_TRUE(term_style(0x8E, ColourDepth::none).blink);
  // Without colours, pair 0 is the expected answer, though the colour depths must avoid it.
  EXPECT_EQ(term_style(0x1F, ColourDepth::none).pair, 0);
}

}  // namespace
}  // namespace qm
