// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The main screen, drawn from the working image on every pass.

#include "station/station.h"

namespace qm {

// Expects a screen just cleared in the screen colour. Normalises the ideographic display
// codes while drawing and shows a pending completion notice once.
void disp_menu(Station& st);

}  // namespace qm
