// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The station's frames: the outer frame, the help box, the progress box.

#include "platform/platform.h"

namespace qm {

// A single-line box in plain writes, so the cells keep their colours;
// leaves the screen colour current.
void draw_border(Platform& pf, int startx, int endx, int starty, int endy);

}  // namespace qm
