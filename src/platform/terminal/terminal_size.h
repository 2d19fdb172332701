// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// How much of the 80x25 console a terminal of a given size can show. No
// screen of the station writes row 25, so 24 rows show it whole as long as
// row 25 stays blank.

#include <string>
#include <vector>

#include "platform/console.h"

namespace qm {

enum class ScreenFit {
  whole,      // all 25 rows
  top_rows,   // rows 1 to 24; row 25 is blank
  too_small,  // the size notice instead
};

// The rows the console needs on a terminal: 24, or 25 while row 25 holds
// something other than blanks.
int rows_needed(const Console& console);

ScreenFit screen_fit(int cols, int rows, int needed_rows);

// The notice shown in place of the console, one string per line.
std::vector<std::string> size_notice(int cols, int rows, int needed_rows);

}  // namespace qm
