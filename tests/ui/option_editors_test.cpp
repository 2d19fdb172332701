// SPDX-License-Identifier: GPL-2.0-or-later
// The option items' editors: one ENTER one step, and the password code.

#include <gtest/gtest.h>

#include <vector>

#include "image/fields.h"
#include "platform/keyboard.h"
#include "support/control_rig.h"
#include "ui/toolkit/attributes.h"

namespace qm {
namespace {

using test::Rig;

struct Cycle {
  int item;
  int byte;
  uint8_t mask;  // the stepper's own bits
  std::vector<uint8_t> values;  // own bits at start, then after each ENTER
};

// Every stepper through its cycle, once with all other bits of the image
// clear and once with the byte's other bits set: they never change.
TEST(Steppers, FullCycleKeepsEveryOtherBit) {
  const Cycle cycles[] = {
      {25, 57, 0x0B, {0x00, 0x08, 0x09, 0x0A, 0x0B, 0x03, 0x08}},
      {26, 1, 0x30, {0x00, 0x20, 0x30, 0x00}},
      {26, 1, 0x30, {0x10, 0x00}},
      {27, 53, 0x40, {0x40, 0x00, 0x40}},
      {28, 59, 0x0F, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 13, 15}},
      {28, 59, 0x0F, {14, 15, 13}},
      {29, 57, 0x10, {0x00, 0x10, 0x00}},
      {30, 56, 0x0B, {0x00, 0x08, 0x09, 0x0A, 0x0B, 0x03, 0x08}},
      {31, 0, 0x80, {0x00, 0x80, 0x00}},
      {32, 56, 0xC0, {0x00, 0x40, 0x80, 0xC0, 0x00}},
      {34, 53, 0x08, {0x00, 0x08, 0x00}},
  };
  for (const Cycle& c : cycles) {
    for (uint8_t others : {0x00, 0xFF}) {
      Rig rig;
      Bytes img = rig.st.image();
      img[c.byte] = static_cast<uint8_t>((others & ~c.mask) | c.values[0]);
      auto expected = rig.st.block;
      test::go_to_item(rig, c.item);
      for (size_t step = 1; step < c.values.size(); ++step) {
        rig.keys.press(key::kEnter);
        test::one_pass(rig);
        expected[c.byte] = static_cast<uint8_t>((others & ~c.mask) | c.values[step]);
        ASSERT_EQ(rig.st.block, expected) << "item " << c.item << " step " << step;
      }
      EXPECT_TRUE(rig.tones().empty());
    }
  }
}

// One pass shows the stepped value.
TEST(Steppers, NextPassShowsTheNewValue) {
  Rig rig;
  test::go_to_item(rig, 25);
  for (int i = 0; i < 2; ++i) rig.keys.press(key::kEnter);
  test::run_passes(rig);
  EXPECT_EQ(rig.text(28, 7, 7), "1 MIN. ") << "10 minutes, DISABLE, then 1 minute";
}

struct PasswordCase {
  std::string typed;
  uint8_t hi, lo;
  size_t left;  // keys left for the next item wait
};

TEST(PagerPassword, HexadecimalFieldRightAligned) {
  const PasswordCase cases[] = {
      {"1234", 0x12, 0x34, 0}, {"98765", 0x98, 0x76, 1}, {"12\r", 0x00, 0x12, 0},
      {"\r", 0x00, 0x00, 0},   {"aBcD", 0xAB, 0xCD, 0},  {"7\r", 0x00, 0x07, 0},
  };
  for (const PasswordCase& c : cases) {
    Rig rig;
    set(rig.st.image(), field::agent_code, 0x5A);
    auto before = rig.st.block;
    test::go_to_item(rig, 33);
    rig.keys.press(key::kEnter);
    rig.keys.type(c.typed);
    test::one_pass(rig);
    auto expected = before;
    expected[60] = c.hi;
    expected[61] = c.lo;
    EXPECT_EQ(rig.st.block, expected) << c.typed;
    EXPECT_EQ(rig.keys.pending(), c.left) << c.typed;
    EXPECT_TRUE(rig.tones().empty()) << c.typed;
  }
}

TEST(PagerPassword, BlankedAfterTheAgentCodeShownNextPass) {
  for (bool finished : {false, true}) {
    Rig rig;
    set(rig.st.image(), field::agent_code, 0x5A);
    test::go_to_item(rig, 33);
    rig.keys.press(key::kEnter);
    rig.keys.type("12");
    rig.keys.press(key::kEsc);  // refused: error beep, the field goes on
    rig.keys.type(finished ? "3\r" : "3");
    test::run_passes(rig);
    if (!finished) {
      EXPECT_EQ(rig.text(28, 11, 6), "5A123 ") << "typed digits echo over the blanked field";
      EXPECT_TRUE(rig.attr_run(30, 11, 4, colour::kNotice));
      EXPECT_EQ(rig.tones(), test::error_beep_at(0));
    } else {
      EXPECT_EQ(rig.text(28, 11, 6), "5A0123");
    }
  }
}

}  // namespace
}  // namespace qm
