// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// F4 and F5: the agent names a file, the station saves the configuration
// block into it or loads it from it, and says how that went.

#include "station/station.h"

namespace qm {

// Both reach files through the platform's file system.
void wrfile(Station& st);  // F4
void refile(Station& st);  // F5

}  // namespace qm
