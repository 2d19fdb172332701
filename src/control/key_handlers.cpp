// SPDX-License-Identifier: GPL-2.0-or-later
#include "control/key_handlers.h"

#include "control/grid.h"
#include "files/config_files.h"
#include "control/pager_commands.h"
#include "ui/attributes.h"
#include "ui/get.h"
#include "ui/trouble_message.h"

namespace qm {

namespace {

using Move = void (*)(Station&);

// Moves between a capcode row (eight items) and an option row (two): the
// first capcode of a pair maps to the first option column, the second to
// the second, and back from column 1 to the second capcode's entry.
int option_column_of(int y) { return y > 3 ? 1 : 0; }

void error_line(Platform& pf) {
  pf.gotoxy(20, 22);
  pf.textattr(colour::kErrorLine);
  pf.cputs(" Error input !");
  err_sound(pf);
}

void handle(Station& st, int key, Move up, Move down, bool top_row) {
  switch (key) {
    case key::kSpace:
      if (st.refuse_programming) {
        if (auto refused = st.refuse_programming(st)) {
          report_trouble(st.pf, "Capcode 1 was given before: not programmed  !", refused->given, refused->record);
          break;
        }
      }
      outepr(st);
      r_sound(st.pf);
      break;
    case key::kF3: getepr(st); break;
    case key::kF4: wrfile(st); break;
    case key::kF5: refile(st); break;
    case key::kF9: getepr1(st); break;
    case key::kF10:
      st.pf.end_station(1);
    case key::kLeft: st.Y1 = (st.Y1 + kGridSize - 1) % kGridSize; break;
    case key::kRight: st.Y1 = (st.Y1 + 1) % kGridSize; break;
    case key::kUp: up(st); break;
    case key::kDown: down(st); break;
    case key::kF1:
    case key::kF2:
      if (top_row) {
        Increase& flag = key == key::kF1 ? st.flagc : st.flagm;
        flag = flag == Increase::on ? Increase::off : Increase::on;
      } else {
        error_line(st.pf);
      }
      break;
    default: error_line(st.pf);
  }
}

void row_up(Station& st) { --st.X1; }
void row_down(Station& st) { ++st.X1; }

}  // namespace

void sw1(Station& st, int key) { handle(st, key, row_up, row_down, false); }

void sw2(Station& st, int key) {
  handle(
      st, key,
      [](Station& s) {
        s.X1 = 7;
        s.Y1 = option_column_of(s.Y1);
      },
      [](Station& s) { s.X1 = 1; }, true);
}

void sw3(Station& st, int key) {
  handle(
      st, key, [](Station& s) { s.X1 = 1; },
      [](Station& s) {
        s.X1 = 3;
        s.Y1 = option_column_of(s.Y1);
      },
      false);
}

void sw4(Station& st, int key) {
  handle(
      st, key,
      [](Station& s) {
        s.X1 = 2;
        s.Y1 = s.Y1 == 1 ? 4 : 0;
      },
      [](Station& s) { s.X1 = 4; }, false);
}

void sw5(Station& st, int key) {
  handle(
      st, key, [](Station& s) { s.X1 = 6; },
      [](Station& s) {
        s.X1 = 0;
        if (s.Y1 == 1) s.Y1 = 4;
      },
      false);
}

KeyHandler key_handler(int row) {
  static constexpr KeyHandler kByRow[kGridSize] = {sw2, sw1, sw3, sw4, sw1, sw1, sw1, sw5};
  return kByRow[row];
}

}  // namespace qm
