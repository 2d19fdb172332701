// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The message-area layouts that reading, verifying and programming share.

#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/platform.h"
#include "ui/toolkit/attributes.h"

namespace qm {

struct RowText {
  std::string_view text = "";
  int col = 9;
};

// Rows 18 to 22 as lines of `width` characters from column 9, in the
// current attribute: row 18 and row 20 carry a text, the others are blank.
void five_lines(Platform& pf, int width, RowText row18, RowText row20);

// A progress message on row 20 of five 64-character lines, and the progress
// box right of it; leaves the screen colour current, as draw_border does.
void progress_message(Platform& pf, RowText row20);
// The one that opens a read: "Check pager password now ...".
inline void show_password_check_message(Platform& pf) { progress_message(pf, {"Check pager password now , Please wait ...", 14}); }

// Progress marks: before each row, k2 moves by step and glyph is
// plain-written at (k2, 20), in the colour the cell already has.
std::function<void(int)> progress_marks(Platform& pf, int& k2, int step, uint8_t glyph);

}  // namespace qm
