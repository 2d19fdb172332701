// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Saving and loading the configuration block.

#include "station/station.h"

namespace qm {

// Both reach files through the platform's file system.
void wrfile(Station& st);  // F4
void refile(Station& st);  // F5

}  // namespace qm
