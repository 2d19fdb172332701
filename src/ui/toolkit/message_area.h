// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Lines of the message area: console-written from column 9, the text
// starting at its own column and padded with blanks to a fixed width.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace qm {

inline constexpr int kMessageColumn = 9;
inline constexpr int kMessageWidth = 62;

// Plain-written, it rings the terminal's bell.
inline constexpr uint8_t kBell = 7;
// The prompt under a message that waits for a key.
inline constexpr std::string_view kPressAnyKey = "Press any  key  to continue ...";
// Where results, notices and the key prompt begin.
inline constexpr int kResultColumn = kMessageColumn + 16;

// text_col is where the text itself begins (at or right of column 9).
std::string padded_line(std::string_view text, int text_col = kMessageColumn, int width = kMessageWidth);

// Console-writes padded_line at (9, row) in the current attribute.
void message_line(Platform& pf, int row, std::string_view text, int text_col = kMessageColumn,
                  int width = kMessageWidth);

}  // namespace qm
