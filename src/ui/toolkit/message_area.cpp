// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/toolkit/message_area.h"

namespace qm {

std::string padded_line(std::string_view text, int text_col, int width) {
  std::string line(static_cast<size_t>(text_col - kMessageColumn), ' ');
  line += text;
  if (static_cast<int>(line.size()) < width) line.resize(static_cast<size_t>(width), ' ');
  return line;
}

void message_line(Platform& pf, int row, std::string_view text, int text_col, int width) {
  pf.gotoxy(kMessageColumn, row);
  pf.cputs(padded_line(text, text_col, width));
}

}  // namespace qm
