// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Whether the terminal on standard output can run the station, asked of
// terminfo before anything is drawn on it.

#include <string>

namespace qm {

// Throws std::runtime_error naming TERM when terminfo does not know the
// terminal or it cannot place the cursor (TERM=dumb and the like).
void require_cursor_addressing();

// "TERM=xterm", or "TERM (unset)", for messages.
std::string term_setting();

}  // namespace qm
