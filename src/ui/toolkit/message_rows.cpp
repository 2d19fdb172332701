// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/toolkit/message_rows.h"

#include "ui/toolkit/border.h"
#include "ui/toolkit/message_area.h"

namespace qm {

void five_lines(Platform& pf, int width, RowText row18, RowText row20) {
  message_line(pf, 18, row18.text, row18.col, width);
  message_line(pf, 19, "", kMessageColumn, width);
  message_line(pf, 20, row20.text, row20.col, width);
  message_line(pf, 21, "", kMessageColumn, width);
  message_line(pf, 22, "", kMessageColumn, width);
}

void progress_message(Platform& pf, RowText row20) {
  pf.textattr(colour::kNotice);
  five_lines(pf, 64, {}, row20);
  pf.gotoxy(71, 20);
  draw_border(pf, 61, 70, 19, 21);
}

std::function<void(int)> progress_marks(Platform& pf, int& k2, int step, uint8_t glyph) {
  return [&pf, &k2, step, glyph](int) {
    k2 += step;
    pf.gotoxy(k2, 20);
    pf.plain_char(glyph);
  };
}

}  // namespace qm
