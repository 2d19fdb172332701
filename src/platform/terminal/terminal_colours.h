// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// How a PC attribute byte is shown with a curses terminal's colours.
// Colour numbers here are curses' (ANSI order: 0 black, 1 red, 2 green,
// 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white; 8-15 their bright forms).

#include <cstdint>

namespace qm {

enum class ColourDepth {
  none,     // monochrome: bold, reverse and blink only
  eight,    // 8 colours and 64 pairs (xterm, screen, linux): bright = bold
  sixteen,  // 16 colours and at least 128 pairs: bright colours
};

ColourDepth colour_depth(bool has_colours, int colours, int pairs);

// Pairs the style mapping uses: 64, 128, or 0 in monochrome.
int pairs_needed(ColourDepth depth);

// The curses colour of a PC colour number 0-15 (PC 1 blue is curses 4...),
// 8-15 as the bright curses colours.
short curses_colour(int pc);

struct TermStyle {
  short pair = 0;  // 1 up: set up by the backend; 0: the terminal's own colours
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool operator==(const TermStyle&) const = default;
};

TermStyle term_style(uint8_t attr, ColourDepth depth);

struct PairColours {
  short fg;
  short bg;
  bool operator==(const PairColours&) const = default;
};

// The curses colours of a pair term_style hands out (1 to pairs_needed - 1).
PairColours pair_colours(short pair, ColourDepth depth);

// What a style shows: its pair's colours, swapped when reversed.
PairColours shown_colours(const TermStyle& style, ColourDepth depth);

}  // namespace qm
