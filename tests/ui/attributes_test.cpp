// SPDX-License-Identifier: GPL-2.0-or-later
// The colour roles as a user sees them: each role on the cells of the
// screens it is for, with the PC colours it stands for. Tests elsewhere name
// the roles; here a role moved to the wrong cells, or given other colours,
// shows.
#include "ui/toolkit/attributes.h"

#include <gtest/gtest.h>

#include "support/control_rig.h"
#include "support/link_rig.h"

namespace qm::test {
namespace {

// The screens: the item wait of the first pass, a verify's result (the
// pager as the image, or not), and a key the item wait refuses.
enum class Screen { item_wait, verify_right, verify_error, refused_key };

void reach(PagerRig& r, Screen s) {
  switch (s) {
    case Screen::item_wait: break;
    case Screen::verify_right:
      r.pager.set_memory(r.image_pager_part());
      r.keys.press(key::kF9);
      break;
    case Screen::verify_error: r.keys.press(key::kF9); break;
    case Screen::refused_key: r.keys.press(key::kEsc); break;
  }
  one_pass(r);  // stops at the next key wait, or after the refusal
}

struct RoleUse {
  const char* what;
  uint8_t role;  // colour::k...
  uint8_t attr;  // the PC attribute it must be: 0x1F is white (F) on blue (1)
  Screen screen;
  int x, y;
  std::string text;  // the cells from (x, y) that carry it
};

TEST(ColourRoles, EachRoleColoursTheCellsItIsFor) {
  const RoleUse uses[] = {
      {"screen: a plain-written value", colour::kScreen, 0x1F, Screen::item_wait, 16, 4, "30018"},
      {"screen: the frame", colour::kScreen, 0x1F, Screen::item_wait, 1, 3, "\xDA" + std::string(78, '\xC4') + "\xBF"},
      {"label: an item's label", colour::kLabel, 0x1E, Screen::item_wait, 3, 4, "Capcode #1 - "},
      {"label: the key legend", colour::kLabel, 0x1E, Screen::item_wait, 2, 15, "[F3] : Read Pager"},
      {"title: the title line", colour::kTitle, 0x12, Screen::item_wait, 20, 1, "QM-360 & QM-350"},
      {"title: an increase switch's name", colour::kTitle, 0x12, Screen::item_wait, 58, 2, "Capcode#2 Increase:"},
      {"notice: the item's help", colour::kNotice, 0x0E, Screen::item_wait, 9, 18,
       "     [ 1st Capcode(address) input  ]"},
      {"success: a result that went right", colour::kSuccess, 0x02, Screen::verify_right, 25, 18,
       "Verify  data is right !"},
      {"success: its key prompt", colour::kSuccess, 0x02, Screen::verify_right, 25, 20,
       "Press any  key  to continue ..."},
      {"failure: a result that went wrong", colour::kFailure, 0x04, Screen::verify_error, 25, 18,
       "Verify  data is error    !"},
      {"error line: blinking", colour::kErrorLine, 0x8E, Screen::refused_key, 20, 22, " Error input !"},
  };
  for (const RoleUse& u : uses) {
    PagerRig r;
    reach(r, u.screen);
    int len = static_cast<int>(u.text.size());
    EXPECT_EQ(u.role, u.attr) << u.what;
    EXPECT_EQ(r.text(u.x, u.y, len), u.text) << u.what;
    EXPECT_TRUE(r.attr_run(u.x, u.y, len, u.attr)) << u.what << ": " << std::hex << int(r.attr(u.x, u.y));
  }
}

}  // namespace
}  // namespace qm::test
