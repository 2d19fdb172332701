// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/control_screen.h"

#include "ui/toolkit/attributes.h"

namespace qm::test {

// Walks columns 1 to kCols and turns the arrow and line codes listed here into UTF-8 sequences of
// three bytes each, so the result can be longer in bytes than the row is wide; other codes pass as
// single bytes.
std::string utf8_row(const Rig& rig, int y) {
  std::string out;
  for (int x = 1; x <= Console::kCols; ++x) {
    switch (uint8_t c = rig.ch(x, y)) {
      case 16: out += "►"; break;
      case 17: out += "◄"; break;
      case 30: out += "▲"; break;
      case 31: out += "▼"; break;
      case 0xB3: out += "│"; break;
      case 0xBF: out += "┐"; break;
      case 0xC0: out += "└"; break;
      case 0xC4: out += "─"; break;
      case 0xD9: out += "┘"; break;
      case 0xDA: out += "┌"; break;
      default: out += static_cast<char>(c);
    }
  }
  return out;
}

void clear_as_main_loop(Rig& rig) {
  rig.pf.textattr(colour::kScreen);
  rig.pf.clrscr();
  rig.pf.textattr(colour::kScreen);
}

}  // namespace qm::test
