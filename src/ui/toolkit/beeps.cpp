// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/toolkit/beeps.h"

namespace qm {

void err_sound(Platform& pf) {
  pf.sound(1000);
  pf.delay(200);
  pf.nosound();
  pf.delay(300);
  pf.sound(1000);
  pf.delay(200);
  pf.nosound();
}

void r_sound(Platform& pf) {
  pf.sound(350);
  pf.delay(100);
  pf.nosound();
}

}  // namespace qm
