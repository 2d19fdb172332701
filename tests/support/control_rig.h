#pragma once
// Runs the station's main loop on the rig until the key script is used up
// or the station exits.

#include "control/main_loop.h"
#include "support/rig.h"

namespace qm::test {

// Returns the exit status, or -1 when the keys ran out.
inline int run_passes(Rig& rig) {
  return rig.run([&] {
    for (;;) main_pass(rig.st);
  });
}

// The error beep: two 200 ms tones of 1000 Hz, 300 ms apart, from t0.
inline std::vector<std::pair<double, unsigned>> error_beep_at(double t0) {
  return {{t0, 1000}, {t0 + 200, 0}, {t0 + 500, 1000}, {t0 + 700, 0}};
}

}  // namespace qm::test
