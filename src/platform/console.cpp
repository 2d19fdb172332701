// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/console.h"

#include <algorithm>

namespace qm {

// Keeps the screen as a grid of cells with a 1-based cursor. Both kinds of write go byte by byte
// through put, which acts on control bytes or stores a character and lets advance wrap and scroll.
Console::Console(uint8_t startup_attr) : attr_(startup_attr), startup_attr_(startup_attr) {
  cells_.fill(Cell{' ', startup_attr});
}

void Console::clrscr() {
  cells_.fill(Cell{' ', attr_});
  x_ = 1;
  y_ = 1;
  ++generation_;
}

void Console::gotoxy(int x, int y) {
  if (x < 1 || x > kCols || y < 1 || y > kRows) return;
  x_ = x;
  y_ = y;
  ++generation_;
}

void Console::cputs(std::string_view text) {
  for (char c : text) put(static_cast<uint8_t>(c), false);
}

void Console::plain_write(std::string_view text) {
  for (char c : text) put(static_cast<uint8_t>(c), true);
}

void Console::plain_char(uint8_t ch) { put(ch, true); }

void Console::put(uint8_t ch, bool keep_attr) {
  switch (ch) {
    case 7:
      if (on_bell) on_bell();
      return;
    case '\r':
      x_ = 1;
      ++generation_;
      return;
    case '\n':
      // In a console write the column stays, so a line break there needs "\r\n".
      if (keep_attr) x_ = 1;  // the standard stream turns a newline into CR LF
      if (++y_ > kRows) {
        y_ = kRows;
        scroll_up();
      }
      ++generation_;
      return;
    default:
      break;
  }
  Cell& c = cells_[index(x_, y_)];
  c.ch = ch;
  if (!keep_attr) c.attr = attr_;
  advance();
}

void Console::advance() {
  ++generation_;
  // The wrap is immediate: a character put at column 80 of row 25 scrolls the screen and leaves
  // the cursor at column 1.
  if (++x_ <= kCols) return;
  x_ = 1;
  if (++y_ > kRows) {
    y_ = kRows;
    scroll_up();
  }
}

void Console::scroll_up() {
  std::copy(cells_.begin() + kCols, cells_.end(), cells_.begin());
  // The freed row takes the current attribute, even during a plain write.
  std::fill(cells_.end() - kCols, cells_.end(), Cell{' ', attr_});
}

std::string Console::text(int x, int y, int len) const {
  std::string out;
  // Stops at the right edge: x = 78 with len 5 yields three characters.
  for (int i = 0; i < len && x + i <= kCols; ++i) out += static_cast<char>(cell(x + i, y).ch);
  return out;
}

}  // namespace qm
