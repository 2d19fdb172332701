// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Reading, verifying and programming the pager in the cradle, as the agent
// sees them: the progress, the marks and the result boxes over the one
// pager transaction.

#include "station/station.h"

namespace qm {

void getepr(Station& st);   // F3: read the pager into the working image
void getepr1(Station& st);  // F9: compare the pager with the working image
void outepr(Station& st);   // SPACE: program the pager, check it, step capcodes

}  // namespace qm
