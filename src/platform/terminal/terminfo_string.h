// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The terminal's own strings, as terminfo has them.

#include <string>

namespace qm {

// The terminfo string capability NAME without its padding marks, or empty
// where the terminal has none. Needs the terminal library started.
std::string terminfo_string(const char* name);

}  // namespace qm
