// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Runs the station's main loop on the rig, a pass or until the key script
// is used up or the station exits.

#include "control/grid.h"
#include "control/main_loop.h"
#include "support/rig.h"

namespace qm::test {

// Returns the exit status, or -1 when the keys ran out. Unless the keys run
// out inside an operation's own wait, the screen it leaves is the next
// pass's: whatever the last key's handler drew is gone (use one_pass).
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

}  // namespace qm::test
