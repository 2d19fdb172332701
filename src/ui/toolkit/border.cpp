// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/toolkit/border.h"

#include "ui/toolkit/attributes.h"

namespace qm {

void draw_border(Platform& pf, int startx, int endx, int starty, int endy) {
  pf.textattr(colour::kScreen);
  auto put = [&pf](int x, int y, uint8_t ch) {
    pf.gotoxy(x, y);
    pf.plain_char(ch);
  };
  for (int c = startx + 1; c <= endx - 1; ++c) {
    put(c, starty, 0xC4);
    put(c, endy, 0xC4);
  }
  for (int r = starty + 1; r <= endy - 1; ++r) {
    put(startx, r, 0xB3);
    put(endx, r, 0xB3);
  }
  put(startx, starty, 0xDA);
  put(startx, endy, 0xC0);
  put(endx, starty, 0xBF);
  put(endx, endy, 0xD9);
}

}  // namespace qm
