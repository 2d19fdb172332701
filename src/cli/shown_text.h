// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Text from a log or a registry as a terminal may show it.

#include <string>
#include <string_view>

namespace qm {

// Control characters (C0, DEL, C1 whether UTF-8 or bare bytes) as \xHH, so
// that no field moves the cursor, clears the screen or rings.
std::string shown(std::string_view text);

}  // namespace qm
