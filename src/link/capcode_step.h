// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// After a good programming the next pager of a batch gets the next address.

#include "station/station.h"

namespace qm {

// Each plain-writes the new value times 8 as "%8lx " at the cursor.
void advance_capcode1(Station& st);
// Capcode 2 steps through a cycle of seven, counted in m1.
void advance_capcode2(Station& st);

// The values the steps would store, without taking them.
uint32_t next_capcode1(const Station& st);
uint32_t next_capcode2(const Station& st);

}  // namespace qm
