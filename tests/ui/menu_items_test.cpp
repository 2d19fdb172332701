// SPDX-License-Identifier: GPL-2.0-or-later
// The item table as the agent meets it: each item's wait parks the text
// cursor on the first cell of the item's value.

#include <gtest/gtest.h>

#include <string>

#include "support/control_rig.h"
#include "ui/menu_items.h"

namespace qm {
namespace {

using test::Rig;

TEST(MenuItems, EachItemWaitParksTheCursorOnItsValue) {
  // Capcodes 1, 3, 5 on the left of rows 4..6, 2, 4, 6 on the right; then
  // the option lines, odd codes left at column 28, even codes right at 68.
  const int capcode_columns[2][4] = {{16, 24, 28, 34}, {55, 64, 68, 73}};
  for (int code = 1; code <= kMenuItems; ++code) {
    Place want = code <= 24 ? Place{capcode_columns[(code - 1) / 4 % 2][(code - 1) % 4], 4 + (code - 1) / 8}
                            : Place{code % 2 == 1 ? 28 : 68, 7 + (code - 25) / 2};
    Rig rig;
    test::go_to_item(rig, code);
    test::one_pass(rig);  // ends in the item wait's key read
    EXPECT_EQ(rig.console.wherex(), want.x) << "item " << code;
    EXPECT_EQ(rig.console.wherey(), want.y) << "item " << code;
    EXPECT_EQ(menu_item(code).code, code);
    // An option's value follows its label's "- " directly.
    if (code > 24) {
      EXPECT_EQ(rig.text(want.x - 2, want.y, 2), "- ") << "item " << code;
    }
  }
}

}  // namespace
}  // namespace qm
