// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Helpers for the station's screens: rows as UTF-8 text, so tests can hold
// pictures of the screen as they are drawn.

#include <string>

#include "support/rig.h"

namespace qm::test {

// Row y with the code page 437 characters the station draws as UTF-8.
std::string utf8_row(const Rig& rig, int y);

// Clears the screen the way each pass of the main loop does.
void clear_as_main_loop(Rig& rig);

}  // namespace qm::test
