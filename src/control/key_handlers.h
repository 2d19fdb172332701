// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the item wait does with a key other than ENTER. The five handlers
// share the command keys and Left/Right; they differ in Up and Down, and
// only the top row's takes F1 and F2.

#include "station/station.h"

namespace qm {

void sw1(Station& st, int key);  // rows 1, 4, 5, 6
void sw2(Station& st, int key);  // row 0
void sw3(Station& st, int key);  // row 2
void sw4(Station& st, int key);  // row 3
void sw5(Station& st, int key);  // row 7

using KeyHandler = void (*)(Station&, int key);
KeyHandler key_handler(int row);

}  // namespace qm
