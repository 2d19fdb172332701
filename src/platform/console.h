// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The 80x25 text screen as the station sees it: code page 437 bytes with PC
// attribute bytes, a cursor and a current attribute. Terminal backends draw
// from it; tests read it directly.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qm {

struct Cell {
  uint8_t ch = ' ';
  uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

class Console {
 public:
  static constexpr int kCols = 80;
  static constexpr int kRows = 25;

  explicit Console(uint8_t startup_attr = 0x07);

  void clrscr();
  void gotoxy(int x, int y);  // ignored when outside the screen, as on the PC
  int wherex() const { return x_; }
  int wherey() const { return y_; }
  void textattr(uint8_t attr) { attr_ = attr; }
  uint8_t attr() const { return attr_; }
  uint8_t startup_attr() const { return startup_attr_; }
  void normvideo() { attr_ = startup_attr_; }

  // Console write: every cell takes the current attribute.
  void cputs(std::string_view text);
  // Plain write: every cell keeps its attribute; BEL rings and takes no cell.
  void plain_write(std::string_view text);
  void plain_char(uint8_t ch);

  const Cell& cell(int x, int y) const { return cells_[index(x, y)]; }
  // Characters of row y from column x on, len of them (for tests and logs).
  std::string text(int x, int y, int len) const;
  std::string row(int y) const { return text(1, y, kCols); }

  // Changes whenever a cell or the cursor changes, so renderers can skip
  // passes that changed nothing.
  uint64_t generation() const { return generation_; }

  // Called for every BEL written.
  std::function<void()> on_bell;

 private:
  static int index(int x, int y) { return (y - 1) * kCols + (x - 1); }
  void put(uint8_t ch, bool keep_attr);
  void advance();
  void scroll_up();

  std::array<Cell, kCols * kRows> cells_{};
  int x_ = 1;
  int y_ = 1;
  uint8_t attr_;
  uint8_t startup_attr_;
  uint64_t generation_ = 0;
};

}  // namespace qm
