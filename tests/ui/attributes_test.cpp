// SPDX-License-Identifier: GPL-2.0-or-later
// The colour roles as a user sees them: tests elsewhere name the roles, so
// here each role is pinned to its colours once.
#include "ui/attributes.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// PC colours: 0 black, 1 blue, 2 green, 4 red, 14 yellow, 15 white.
struct Role {
  const char* name;
  uint8_t attr;
  int fg, bg;
  bool blink;
};

TEST(ColourRoles, EachRoleHasItsColours) {
  const Role roles[] = {
      {"screen", colour::kScreen, 15, 1, false},    {"label", colour::kLabel, 14, 1, false},
      {"title", colour::kTitle, 2, 1, false},       {"notice", colour::kNotice, 14, 0, false},
      {"success", colour::kSuccess, 2, 0, false},   {"failure", colour::kFailure, 4, 0, false},
      {"error line", colour::kErrorLine, 14, 0, true},
  };
  for (const Role& r : roles) {
    EXPECT_EQ(r.attr & 0x0F, r.fg) << r.name;
    EXPECT_EQ((r.attr >> 4) & 0x07, r.bg) << r.name;
    EXPECT_EQ((r.attr & 0x80) != 0, r.blink) << r.name;
  }
}

}  // namespace
}  // namespace qm
