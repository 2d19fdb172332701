// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// One key in the item wait of the item under the cursor.

#include "station/station.h"

namespace qm {

void tst_key(Station& st);

}  // namespace qm
