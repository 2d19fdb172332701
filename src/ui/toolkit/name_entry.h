// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Formatted input of one word with echo, as a file name is typed.

#include <cstddef>
#include <string>

#include "platform/platform.h"

namespace qm {

// Reads lines (echoed from the cursor, Backspace edits) until one holds a
// word; returns its first word_len characters. Blank lines are wiped and
// read again. A line holds at most line_room characters, so the echo stays
// where the caller has room for it; further keys are ignored. Whatever
// follows the word on its line is dropped.
std::string read_word(Platform& pf, size_t word_len, size_t line_room);

}  // namespace qm
