// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The station's capcode steps after a good programming run: the rule
// (image/capcode_steps.h) on the working image and m1, each new value shown
// where the cursor stands.

#include "station/station.h"

namespace qm {

// Each plain-writes the new value times 8 as "%8lx " at the cursor.
void advance_capcode1(Station& st);
void advance_capcode2(Station& st);  // moves m1 on

// The values the steps would store, without taking them.
uint32_t next_capcode1(const Station& st);
uint32_t next_capcode2(const Station& st);

}  // namespace qm
