// SPDX-License-Identifier: GPL-2.0-or-later
#include "image/capcode_steps.h"

#include <gtest/gtest.h>

#include <vector>

namespace qm {
namespace {

struct StepCase {
  int n;  // which capcode steps
  uint32_t capcode;
  int m1;
  uint32_t next;
  uint32_t shown;
  int m1_after;
};

// The edges: the top of the range wraps to 0, and capcode 2's step back
// from a capcode below 8 lands near the top, shown as a negative long.
TEST(CapcodeSteps, TableOfSteps) {
  const std::vector<StepCase> cases = {
      {1, 8, 0, 9, 0x48, 0},
      {1, 0, 5, 1, 0x8, 5},  // capcode 1 leaves m1 alone
      {1, 2097150, 0, 2097151, 0xFFFFF8, 0},
      {1, 2097151, 0, 0, 0x1000000, 0},
      {2, 5000, 0, 5001, 0x9C48, 1},
      {2, 5006, 6, 5007, 0x9C78, 7},
      {2, 5007, 7, 5000, 0x9C40, 1},  // the eighth goes back to the block's base
      {2, 3, 7, 2097148, 0xFFFFFFE0, 1},
      {2, 0, 7, 2097145, 0xFFFFFFC8, 1},
      {2, 2097151, 0, 0, 0x1000000, 1},
      {2, 2097151, 7, 2097144, 0xFFFFC0, 1},
  };
  for (const StepCase& c : cases) {
    int m1 = c.m1;
    CapcodeStep s = c.n == 1 ? step_capcode1(c.capcode) : step_capcode2(c.capcode, m1);
    EXPECT_EQ(s.capcode, c.next) << "capcode " << c.n << " = " << c.capcode << ", m1 " << c.m1;
    EXPECT_EQ(s.shown, c.shown) << "capcode " << c.n << " = " << c.capcode << ", m1 " << c.m1;
    EXPECT_EQ(m1, c.m1_after) << "capcode " << c.n << " = " << c.capcode << ", m1 " << c.m1;
  }
}

// Capcode 2 entered as C (m1 = 0), over 21 good programming runs with both
// increases on: capcode 1 climbs by one, capcode 2 walks its block of eight.
TEST(CapcodeSteps, CapcodeTwoWalksItsBlockOfEight) {
  const uint32_t C = 5000;
  const int offsets[21] = {1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, -1, 0, 1, 2, 3, 4, 5};
  const int m1s[21] = {1, 2, 3, 4, 5, 6, 7, 1, 2, 3, 4, 5, 6, 7, 1, 2, 3, 4, 5, 6, 7};
  CapcodeCounters s{100, C, 0};
  for (int run = 0; run < 21; ++run) {
    s = next_capcodes(s, {true, true});
    EXPECT_EQ(s, (CapcodeCounters{uint32_t(101 + run), uint32_t(int(C) + offsets[run]), m1s[run]})) << "run " << run + 1;
  }
}

TEST(CapcodeSteps, OnlyTheIncreasesThatAreOnStep) {
  const CapcodeCounters s{30018, 900000, 7};
  EXPECT_EQ(next_capcodes(s, {}), s);
  EXPECT_EQ(next_capcodes(s, {true, false}), (CapcodeCounters{30019, 900000, 7}));
  EXPECT_EQ(next_capcodes(s, {false, true}), (CapcodeCounters{30018, 899993, 1}));
}

}  // namespace
}  // namespace qm
