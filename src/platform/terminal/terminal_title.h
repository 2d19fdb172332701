// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The window title: how a terminal is told it, and how it is given back.

#include <string>
#include <string_view>

namespace qm {

struct TitleCodes {
  std::string set;    // sent before the title text
  std::string end;    // sent after it
  std::string save;   // sent once before the first title: keeps the user's own
  std::string reset;  // sent when the program gives the terminal back: the user's title again
  bool usable() const { return !set.empty(); }
};

// From the terminal's own status-line strings (tsl, fsl, dsl; empty where
// it has none), or xterm's OSC 2 where TERM names a terminal that takes it.
// Empty codes: the terminal has no title to set.
TitleCodes title_codes(std::string_view term, std::string_view tsl, std::string_view fsl,
                       std::string_view dsl);

// The bytes that show title; control characters in it become '?'.
std::string title_sequence(const TitleCodes& codes, std::string_view title);

}  // namespace qm
