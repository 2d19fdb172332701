// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/toolkit/beeps.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "support/rig.h"

namespace qm {
namespace {

using test::Rig;
using Tones = std::vector<std::pair<double, unsigned>>;

// Plays both sounds on the rig's clock and checks when each tone starts and stops. The error sound
// holds its caller for 700 ms, the completion sound for 100 ms.
TEST(Beeps, ErrorIsTwoTonesOf1000HzCompletionOneOf350Hz) {
  Rig rig;
  err_sound(rig.pf);
  EXPECT_EQ(rig.tones(), (Tones{{0, 1000}, {200, 0}, {500, 1000}, {700, 0}}));
  EXPECT_EQ(rig.now_ms(), 700);
  rig.speaker.clear();
  r_sound(rig.pf);
  EXPECT_EQ(rig.tones(), (Tones{{700, 350}, {800, 0}}));
  EXPECT_EQ(rig.now_ms(), 800);
}

}  // namespace
}  // namespace qm
