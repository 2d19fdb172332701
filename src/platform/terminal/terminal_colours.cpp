// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/terminal_colours.h"

#include <utility>

namespace qm {

namespace {
// PC order is blue, green, red in bits 0-2; curses has red, green, blue.
constexpr short kPcToCurses[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr short kBlack = 0;
constexpr short kWhite = 7;

// Pair 0 is the terminal's own colours and cannot be set, so the 8x8 (or
// 16x8) combinations need one pair more than a 64 (128) pair terminal has.
// Black on white takes the place of pair 0 and is shown as white on black
// reversed. The XOR puts it there and keeps the numbering a bijection.
int excluded_index(int fg_count) { return kWhite * fg_count + kBlack; }

short pair_of(short fg, short bg, int fg_count) {
  return static_cast<short>((bg * fg_count + fg) ^ excluded_index(fg_count));
}

int fg_count(ColourDepth depth) { return depth == ColourDepth::sixteen ? 16 : 8; }
}  // namespace

ColourDepth colour_depth(bool has_colours, int colours, int pairs) {
  if (!has_colours || colours < 8 || pairs < 64) return ColourDepth::none;
  if (colours >= 16 && pairs >= 128) return ColourDepth::sixteen;
  return ColourDepth::eight;
}

int pairs_needed(ColourDepth depth) {
  switch (depth) {
    case ColourDepth::eight: return 64;
    case ColourDepth::sixteen: return 128;
    case ColourDepth::none: break;
  }
  return 0;
}

short curses_colour(int pc) {
  return static_cast<short>(kPcToCurses[pc & 7] + (pc & 8));
}

TermStyle term_style(uint8_t attr, ColourDepth depth) {
  const int fg = attr & 0x0F;
  const int bg = (attr >> 4) & 0x07;
  const bool bright = fg & 8;
  TermStyle s;
  s.blink = attr & 0x80;
  switch (depth) {
    case ColourDepth::sixteen:
    case ColourDepth::eight: {
      const int n = fg_count(depth);
      const short f = curses_colour(n == 16 ? fg : fg & 7);
      const short b = curses_colour(bg);
      s.bold = n == 8 && bright;
      if (f == kBlack && b == kWhite) {
        s.reverse = true;
        s.pair = pair_of(kWhite, kBlack, n);
      } else {
        s.pair = pair_of(f, b, n);
      }
      break;
    }
    case ColourDepth::none:
      s.bold = bright;
      // Dark text on a coloured background is what the PC shows as inverse.
      s.reverse = (fg & 7) == 0 && bg != 0;
      break;
  }
  return s;
}

PairColours pair_colours(short pair, ColourDepth depth) {
  const int n = fg_count(depth);
  const int index = pair ^ excluded_index(n);
  return {static_cast<short>(index % n), static_cast<short>(index / n)};
}

PairColours shown_colours(const TermStyle& style, ColourDepth depth) {
  PairColours c = pair_colours(style.pair, depth);
  if (style.reverse) std::swap(c.fg, c.bg);
  return c;
}

}  // namespace qm
