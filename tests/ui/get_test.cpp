// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/toolkit/get.h"

#include <gtest/gtest.h>

#include "support/rig.h"

namespace qm {
namespace {

using test::Rig;

// An input field placed on a coloured row, the way editors place theirs.
struct FieldRig : Rig {
  FieldRig() {
    pf.textattr(0x1F);
    pf.clrscr();
    pf.textattr(0x0E);
    pf.gotoxy(16, 4);
    pf.cputs("       ");
    pf.gotoxy(16, 4);
  }
  int error_beeps() const {
    int n = 0;
    for (auto [ms, hz] : tones()) n += hz == 1000;
    return n / 2;
  }
};

TEST(InputField, EchoesAcceptedCharactersWithPlainWrites) {
  FieldRig rig;
  rig.pf.textattr(0x1F);  // the echo must not take this
  rig.keys.type("12\r");
  EXPECT_EQ(get_d(rig.pf, 7), "12");
  EXPECT_EQ(rig.text(16, 4, 3), "12 ");
  EXPECT_EQ(rig.attr(16, 4), 0x0E);
  EXPECT_EQ(rig.pf.wherex(), 18);
  EXPECT_TRUE(rig.tones().empty());
}

// Backspace erases with a console write.
TEST(InputField, BackspaceErasesAndDoesNothingWhenEmpty) {
  FieldRig rig;
  rig.pf.textattr(0x1F);
  rig.keys.type("\b12\b3456");  // Backspace first: nothing; then 1 2, erase 2, 3 4 5 6
  EXPECT_EQ(get_d(rig.pf, 5), "13456");
  EXPECT_EQ(rig.text(16, 4, 6), "13456 ");
  EXPECT_TRUE(rig.tones().empty());

  FieldRig erase;
  erase.pf.textattr(0x1F);
  erase.keys.type("12\b\r");
  EXPECT_EQ(get_d(erase.pf, 7), "1");
  EXPECT_EQ(erase.ch(17, 4), ' ');
  EXPECT_EQ(erase.attr(17, 4), 0x1F);  // the erased cell takes the current attribute
  EXPECT_EQ(erase.pf.wherex(), 17);
}

TEST(InputField, EndsByItselfAtLenAndLeavesTheNextEnterQueued) {
  FieldRig rig;
  rig.keys.type("0000008\r");
  EXPECT_EQ(get_keyd(rig.pf, 7), 8u);
  EXPECT_EQ(rig.keys.pending(), 1u);
  EXPECT_EQ(rig.pf.read_key(), key::kEnter);
}

TEST(InputField, EnterAloneGivesEmptyTextAndZero) {
  for (int which = 0; which < 3; ++which) {
    FieldRig rig;
    rig.keys.press(key::kEnter);
    uint32_t v = which == 0 ? get_keyd(rig.pf, 7) : which == 1 ? get_keyh(rig.pf, 4) : get_c(rig.pf, 5).size();
    EXPECT_EQ(v, 0u);
    EXPECT_EQ(rig.keys.pending(), 0u);
  }
}

TEST(InputField, FiltersRefuseWithOneErrorBeepEach) {
  struct Case {
    std::string (*field)(Platform&, int, Echo);
    std::string typed;
    std::string accepted;
    int beeps;
  };
  for (const Case& c : {Case{get_d, "1a -.2\r", "12", 4}, Case{get_h, "fG0aZ9\r", "f0a9", 2},
                        Case{get_c, "a b~\r", "a b~", 0}}) {
    FieldRig rig;
    rig.keys.type(c.typed);
    EXPECT_EQ(c.field(rig.pf, 10, Echo::typed), c.accepted) << c.typed;
    EXPECT_EQ(rig.error_beeps(), c.beeps) << c.typed;
  }
}

// Codes from 0x80 up (é, a character code page 437 lacks, an unknown
// sequence) pass no filter: one error beep each, and the field goes on.
TEST(InputField, UpperHalfCharactersPassNoFilter) {
  for (auto field : {get_d, get_h, get_c}) {
    FieldRig rig;
    rig.keys.press(0x0082);       // é
    rig.keys.press(0x00FF);       // what the decoder gives for anything else
    rig.keys.type("1\r");
    EXPECT_EQ(field(rig.pf, 10, Echo::typed), "1");
    EXPECT_EQ(rig.error_beeps(), 2);
    EXPECT_EQ(rig.text(16, 4, 2), "1 ");
  }
}

TEST(InputField, CursorKeyZeroBeepsThenScanCodeIsFiltered) {
  FieldRig dec;
  dec.keys.press(key::kUp);  // 0, then 0x48 'H'
  dec.keys.type("5\r");
  EXPECT_EQ(get_d(dec.pf, 7), "5");
  EXPECT_EQ(dec.error_beeps(), 2);

  FieldRig hex;
  hex.keys.press(key::kF10);  // 0, then 0x44 'D', a hexadecimal digit
  hex.keys.type("\r");
  EXPECT_EQ(get_h(hex.pf, 4), "D");
  EXPECT_EQ(hex.error_beeps(), 1);
}

TEST(InputField, MaskedEchoShowsAsterisksOnly) {
  FieldRig rig;
  rig.keys.type("fF");
  EXPECT_EQ(get_keyh(rig.pf, 2, Echo::masked), 255u);
  EXPECT_EQ(rig.text(16, 4, 3), "** ");
  EXPECT_EQ(rig.pf.wherex(), 18);
}

TEST(NumberReaders, CapTheirLengthsAndSaturate) {
  FieldRig dec;
  dec.keys.type(std::string(150, '9'));
  EXPECT_EQ(get_keyd(dec.pf, 150), 4294967295u);
  EXPECT_EQ(dec.keys.pending(), 50u);

  FieldRig hex;
  hex.keys.type("123456789A");
  EXPECT_EQ(get_keyh(hex.pf, 10), 0x12345678u);
  EXPECT_EQ(hex.keys.pending(), 2u);

  FieldRig big;
  big.keys.type("4294967296\r");
  EXPECT_EQ(get_keyd(big.pf, 10), 4294967295u);
}

}  // namespace
}  // namespace qm
