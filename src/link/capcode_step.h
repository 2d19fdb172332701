// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// After a good programming the next pager of a batch gets the next address.

#include "image/station.h"

namespace qm {

// Each plain-writes the new value times 8 as "%8lx " at the cursor.
void advance_capcode1(Station& st);
// Capcode 2 steps through a cycle of seven, counted in m1.
void advance_capcode2(Station& st);

}  // namespace qm
