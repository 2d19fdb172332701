// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/toolkit/border.h"

#include <gtest/gtest.h>

#include "support/rig.h"

namespace qm {
namespace {

using test::Rig;

TEST(DrawBorder, EdgesThenCornersAndLeavesWhiteOnBlue) {
  Rig rig;
  rig.pf.textattr(0x4E);
  rig.pf.clrscr();
  rig.pf.textattr(0x02);
  draw_border(rig.pf, 61, 70, 19, 21);
  EXPECT_EQ(rig.pf.con.attr(), 0x1F);
  EXPECT_EQ(rig.ch(61, 19), 0xDA);
  EXPECT_EQ(rig.ch(70, 19), 0xBF);
  EXPECT_EQ(rig.ch(61, 21), 0xC0);
  EXPECT_EQ(rig.ch(70, 21), 0xD9);
  EXPECT_EQ(rig.ch(65, 19), 0xC4);
  EXPECT_EQ(rig.ch(61, 20), 0xB3);
  EXPECT_EQ(rig.ch(70, 20), 0xB3);
  EXPECT_EQ(rig.text(62, 20, 8), "        ");  // inside untouched
  EXPECT_TRUE(rig.attr_run(61, 19, 10, 0x4E));  // plain writes keep the cells' colours

  // A one-row box is a rule whose ends are the bottom corners.
  draw_border(rig.pf, 1, 80, 13, 13);
  EXPECT_EQ(rig.ch(1, 13), 0xC0);
  EXPECT_EQ(rig.ch(80, 13), 0xD9);
  for (int c = 2; c <= 79; ++c) EXPECT_EQ(rig.ch(c, 13), 0xC4) << c;
}

}  // namespace
}  // namespace qm
