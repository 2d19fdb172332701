// SPDX-License-Identifier: GPL-2.0-or-later
#include "control/key_handlers.h"

#include "control/config_files.h"
#include "control/grid.h"
#include "control/pager_commands.h"
#include "ui/toolkit/attributes.h"
#include "ui/toolkit/beeps.h"
#include "ui/trouble_message.h"

namespace qm {

namespace {

using Move = void (*)(Station&);

// What sets a row's handler apart from the others'.
struct RowKeys {
  Move up;
  Move down;
  bool increases;  // F1 and F2 switch the capcode increases (the top row only)
};

void error_line(Platform& pf) {
  pf.gotoxy(20, 22);
  pf.textattr(colour::kErrorLine);
  pf.cputs(" Error input !");
  err_sound(pf);
}

void program(Station& st) {
  if (st.refuse_programming) {
    if (auto refused = st.refuse_programming(st)) {
      report_trouble(st.pf, refused->heading, refused->given, refused->record);
      return;
    }
  }
  outepr(st);
  r_sound(st.pf);
}

void switch_increase(Station& st, const RowKeys& row, Increase& flag) {
  if (!row.increases) return error_line(st.pf);
  flag = flag == Increase::on ? Increase::off : Increase::on;
}

// The keys every row's handler takes; any other key is the error line.
struct Binding {
  uint16_t key;
  void (*action)(Station&, const RowKeys&);
};

constexpr Binding kBindings[] = {
    {key::kSpace, [](Station& st, const RowKeys&) { program(st); }},
    {key::kF3, [](Station& st, const RowKeys&) { getepr(st); }},
    {key::kF4, [](Station& st, const RowKeys&) { wrfile(st); }},
    {key::kF5, [](Station& st, const RowKeys&) { refile(st); }},
    {key::kF9, [](Station& st, const RowKeys&) { getepr1(st); }},
    {key::kF10, [](Station& st, const RowKeys&) { st.pf.end_station(1); }},
    {key::kLeft, [](Station& st, const RowKeys&) { st.Y1 = (st.Y1 + kGridSize - 1) % kGridSize; }},
    {key::kRight, [](Station& st, const RowKeys&) { st.Y1 = (st.Y1 + 1) % kGridSize; }},
    {key::kUp, [](Station& st, const RowKeys& row) { row.up(st); }},
    {key::kDown, [](Station& st, const RowKeys& row) { row.down(st); }},
    {key::kF1, [](Station& st, const RowKeys& row) { switch_increase(st, row, st.flagc); }},
    {key::kF2, [](Station& st, const RowKeys& row) { switch_increase(st, row, st.flagm); }},
};

void handle(Station& st, int key, const RowKeys& row) {
  for (const Binding& b : kBindings)
    if (b.key == key) return b.action(st, row);
  error_line(st.pf);
}

// Moves between a capcode row (eight items) and an option row (two): the
// first capcode of a pair maps to the first option column, the second to
// the second, and back from column 1 to the second capcode's entry.
int option_column_of(int y) { return y > 3 ? 1 : 0; }
int capcode_column_of(int y) { return y == 1 ? 4 : 0; }

void row_up(Station& s) { --s.X1; }
void row_down(Station& s) { ++s.X1; }
void top_to_bottom(Station& s) {
  s.X1 = 7;
  s.Y1 = option_column_of(s.Y1);
}
void to_row_1(Station& s) { s.X1 = 1; }
void capcodes_to_options(Station& s) {
  s.X1 = 3;
  s.Y1 = option_column_of(s.Y1);
}
void options_to_capcodes(Station& s) {
  s.X1 = 2;
  s.Y1 = capcode_column_of(s.Y1);
}
void to_row_4(Station& s) { s.X1 = 4; }
void to_row_6(Station& s) { s.X1 = 6; }
// Only column 1 moves, to the second capcode's entry; the others stay.
void bottom_to_top(Station& s) {
  s.X1 = 0;
  if (s.Y1 == 1) s.Y1 = 4;
}

// Each handler's Up, Down, and whether it takes F1 and F2.
constexpr RowKeys kSw1{row_up, row_down, false};
constexpr RowKeys kSw2{top_to_bottom, to_row_1, true};
constexpr RowKeys kSw3{to_row_1, capcodes_to_options, false};
constexpr RowKeys kSw4{options_to_capcodes, to_row_4, false};
constexpr RowKeys kSw5{to_row_6, bottom_to_top, false};

}  // namespace

void sw1(Station& st, int key) { handle(st, key, kSw1); }
void sw2(Station& st, int key) { handle(st, key, kSw2); }
void sw3(Station& st, int key) { handle(st, key, kSw3); }
void sw4(Station& st, int key) { handle(st, key, kSw4); }
void sw5(Station& st, int key) { handle(st, key, kSw5); }

// Indexed by X1 unchecked, so row must be 0..7. The order must match the rows each handler's moves
// assume.
KeyHandler key_handler(int row) {
  static constexpr KeyHandler kByRow[kGridSize] = {sw2, sw1, sw3, sw4, sw1, sw1, sw1, sw5};
  return kByRow[row];
}

}  // namespace qm
