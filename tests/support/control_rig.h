// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Runs the station's main loop on the rig, a pass or until the key script
// is used up or the station exits.

#include "control/grid.h"
#include "control/main_loop.h"
#include "support/rig.h"

namespace qm::test {

// Returns the exit status, or -1 when the keys ran out.
inline int run_passes(Rig& rig) {
  return rig.run([&] {
    for (;;) main_pass(rig.st);
  });
}

// Puts the cursor on the first grid cell of an item.
inline void go_to_item(Rig& rig, int item) {
  for (int r = 0; r < kGridSize; ++r)
    for (int c = 0; c < kGridSize; ++c)
      if (HEWI1[r][c] == item) {
        rig.st.X1 = r;
        rig.st.Y1 = c;
        return;
      }
}

// One pass of the main loop; its item wait reads the scripted keys.
inline void one_pass(Rig& rig) {
  rig.run([&] { main_pass(rig.st); });
}

// The error beep: two 200 ms tones of 1000 Hz, 300 ms apart, from t0.
inline std::vector<std::pair<double, unsigned>> error_beep_at(double t0) {
  return {{t0, 1000}, {t0 + 200, 0}, {t0 + 500, 1000}, {t0 + 700, 0}};
}

}  // namespace qm::test
