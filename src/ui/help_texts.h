// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The help text of every menu item, shown in the message area during the
// item wait.

#include <array>
#include <string>

#include "platform/platform.h"

namespace qm {

struct HelpLine {
  std::string text;    // without the padding
  bool plain = false;  // plain-written as is, keeping the cells' colours
};
using HelpText = std::array<HelpLine, 5>;  // rows 18..22

HelpText help_text(int item);  // item 1..34

// Writes rows 18..22 from column 9 in the notice colour, each padded to 62
// characters except the plain-written lines.
void show_help(Platform& pf, int item);

}  // namespace qm
