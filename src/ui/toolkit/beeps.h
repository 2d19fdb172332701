// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The station's two beeps on the PC speaker.

#include "platform/platform.h"

namespace qm {

void err_sound(Platform& pf);  // error beep, 700 ms
void r_sound(Platform& pf);    // completion beep, 100 ms

}  // namespace qm
