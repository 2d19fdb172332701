// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/terminal_size.h"

namespace qm {

namespace {
// A cell that shows nothing: blank, NUL and the no-break space.
bool blank(const Cell& c) { return c.ch == ' ' || c.ch == 0 || c.ch == 0xFF; }
}  // namespace

// Only characters count, not attributes: a coloured space in row 25 still leaves 24 rows enough.
int rows_needed(const Console& console) {
  for (int x = 1; x <= Console::kCols; ++x)
    if (!blank(console.cell(x, Console::kRows))) return Console::kRows;
  return Console::kRows - 1;
}

// With 24 rows needed, 80x24 gives top_rows and 80x25 whole; once row 25 is in use, 80x24 is
// too_small. Width has no such leeway: 79 columns fail at any height.
ScreenFit screen_fit(int cols, int rows, int needed_rows) {
  if (cols < Console::kCols || rows < needed_rows) return ScreenFit::too_small;
  return rows >= Console::kRows ? ScreenFit::whole : ScreenFit::top_rows;
}

// The size asked for follows needed_rows, so it varies with row 25.
std::vector<std::string> size_notice(int cols, int rows, int needed_rows) {
  const std::string need = std::to_string(Console::kCols) + "x" + std::to_string(needed_rows);
  return {
      "qmprog needs a terminal of at least " + need + ";",
      "this one is " + std::to_string(cols) + "x" + std::to_string(rows) + ". Please enlarge it.",
      "F10 ends the program.",
  };
}

}  // namespace qm
