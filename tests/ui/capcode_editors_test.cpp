// SPDX-License-Identifier: GPL-2.0-or-later
// The capcode items' editors, opened by ENTER in their item wait.

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <tuple>
#include <vector>

#include "image/fields.h"
#include "platform/keyboard.h"
#include "support/control_rig.h"
#include "ui/toolkit/attributes.h"

namespace qm {
namespace {

using test::Rig;

// ENTER on the item, then the typed keys, within one pass.
void edit(Rig& rig, int item, std::string_view typed) {
  test::go_to_item(rig, item);
  // All keys are queued before the pass starts, so the editor finds them waiting.
  rig.keys.press(key::kEnter);
  rig.keys.type(typed);
  test::one_pass(rig);
}

// One typed entry and its outcome; value is compared only when stored is true.
struct Entry {
  std::string typed;
  bool stored;
  uint32_t value;
};

TEST(CapcodeEntry, RangeIsEightTo2097151) {
  const Entry entries[] = {
      {"0000007", false, 0}, {"0000008", true, 8},         {"2097151", true, 2097151}, {"2097152", false, 0},
      {"9999999", false, 0}, {"\r", false, 0},             {"8\r", true, 8},           {"1234\r", true, 1234},
  };
  for (int n : {1, 4, 6}) {
    for (const Entry& e : entries) {
      Rig rig;
      auto before = rig.st.block;
      // Each capcode has four items in a row: number (4n - 3), enable (4n - 2), display modes (4n
      // - 1) and message types (4n). Capcode 4's number is therefore item 13.
      edit(rig, 4 * n - 3, e.typed + "x");  // x closes the error box
      std::string what = "capcode " + std::to_string(n) + " typed " + e.typed;
      if (e.stored) {
        EXPECT_EQ(capcode(rig.st.image(), n), e.value) << what;
        EXPECT_TRUE(rig.tones().empty()) << what;
        EXPECT_EQ(rig.keys.pending(), 1u) << what << ": the x is left for the next item wait";
      } else {
        // The whole block is compared, so a refused entry may not change any byte of it.
        EXPECT_EQ(rig.st.block, before) << what;
        EXPECT_EQ(rig.text(25, 18, 18), "Input data error !") << what;
        EXPECT_EQ(rig.tones(), test::error_beep_at(0)) << what;
        EXPECT_EQ(rig.keys.pending(), 0u) << what;
      }
    }
  }
}

TEST(CapcodeEntry, ErrorBoxAndRangeLines) {
  for (int n = 1; n <= 6; ++n) {
    Rig rig;
    edit(rig, 4 * n - 3, "5\rx");
    std::string top = n == 6 ? "2097143" : "2097151";
    // Pads to the 62 columns of the message area. A text longer than that would make the unsigned
    // subtraction wrap round, and the string's constructor would throw.
    auto line = [](std::string text) { return text + std::string(62 - text.size(), ' '); };
    EXPECT_EQ(rig.text(9, 18, 62), line("                Input data error !"));
    EXPECT_EQ(rig.text(9, 19, 62), line("   address must be between 0000008 to " + top)) << n;
    EXPECT_EQ(rig.text(9, 20, 62), line("                Press any  key  to continue ..."));
    EXPECT_EQ(rig.text(9, 21, 62), std::string(62, ' '));
    for (int y = 18; y <= 21; ++y) EXPECT_TRUE(rig.attr_run(9, y, 62, colour::kNotice)) << n << " row " << y;
    // Only the help of items 1 and 5 has text on row 22. The error box rewrites rows 18 to 21 and
    // must leave that row alone.
    if (n <= 2) {
      EXPECT_EQ(rig.text(9, 22, 33), "   2. Press [F" + std::to_string(n) + "] to change Capcod")
          << "row 22 keeps its help line";
    }
  }
}

TEST(CapcodeEntry, KeepsTheFlagBitsAndTheEnable) {
  Rig rig;
  // A view of the state's image, not a copy: what is set here is what the editor finds, and its
  // result is read back through the same view.
  Bytes img = rig.st.image();
  img[32] = static_cast<uint8_t>(img[32] & 0xF8) | 0x05;  // disabled, both opaque bits set
  edit(rig, 1, "2097151");
  // 2097151 is 0x1FFFFF, 21 one bits: eight in byte 16, eight in byte 24 and five at the top of
  // byte 32. Those five (0xF8) with the kept 0x05 give 0xFD.
  EXPECT_EQ(img[16], 0xFF);
  EXPECT_EQ(img[24], 0xFF);
  EXPECT_EQ(img[32], 0xFD);
  EXPECT_FALSE(capcode_enable(img, 1));
}

TEST(CapcodeEntry, Capcode2EntryRestartsTheStepCount) {
  // Each row is the item, the keys and the m1 expected after a start at 3. Only an accepted number
  // in item 5 brings it to 0; the refused 7 and the numbers of capcodes 1 and 3 leave it.
  for (auto [item, typed, m1] : {std::tuple{5, "0000100", 0}, {5, "0000007x", 3}, {1, "0000100", 3}, {9, "100\r", 3}}) {
    Rig rig;
    rig.st.m1 = 3;
    edit(rig, item, typed);
    EXPECT_EQ(rig.st.m1, m1) << "item " << item << " typed " << typed;
  }
}

TEST(CapcodeEntry, FieldIsBlankedAndEchoesYellowOnBlack) {
  for (int n : {1, 2}) {
    Rig rig;
    // Three digits and no ENTER, so the pass stops with the field still open and the screen shows
    // it in mid-entry.
    edit(rig, 4 * n - 3, "123");
    int x = n == 1 ? 16 : 55;
    // Without the blanking, the old 30018 of capcode 1 would show through as 12318.
    EXPECT_EQ(rig.text(x, 4, 8), "123     ") << n;
    EXPECT_TRUE(rig.attr_run(x, 4, 7, colour::kNotice)) << n;
  }
}

// Backspace erases in the current attribute: left as it was on capcodes
// 1, 3, 5; the background colour on 2, 4, 6.
TEST(CapcodeEntry, BackspaceBlankColourFollowsTheSide) {
  for (int n = 1; n <= 6; ++n) {
    Rig rig;
    test::go_to_item(rig, 4 * n - 3);
    rig.keys.press(key::kEnter);
    rig.keys.type("12");
    rig.keys.press(key::kBackspace);
    test::one_pass(rig);
    // The second digit's column: odd capcodes start at 16, even ones at 55. The row is 4 for
    // capcodes 1 and 2, 5 for 3 and 4, 6 for 5 and 6.
    int x = (n % 2 == 1 ? 16 : 55) + 1;
    EXPECT_EQ(rig.ch(x, 3 + (n + 1) / 2), ' ') << n;
    EXPECT_EQ(rig.attr(x, 3 + (n + 1) / 2), n % 2 == 1 ? colour::kNotice : colour::kScreen) << n;
  }
}

// The field closes by itself at the seventh digit, so ENTER stays queued and the item wait takes
// it as a new opening of the editor. The second number then replaces the first.
TEST(CapcodeEntry, EnterAfterSevenDigitsOpensTheEntryAgain) {
  Rig rig;
  rig.keys.press(key::kEnter);
  rig.keys.type("1000000");
  rig.keys.press(key::kEnter);
  rig.keys.type("2000000");
  test::run_passes(rig);
  EXPECT_EQ(capcode(rig.st.image(), 1), 2000000u);
  EXPECT_TRUE(rig.tones().empty());
}

TEST(EnableToggle, FlipsOnlyTheEnableBit) {
  for (int n = 1; n <= 6; ++n) {
    Rig rig;
    auto before = rig.st.block;
    edit(rig, 4 * n - 2, "");
    auto after = rig.st.block;
    // Undoing the expected flip in the copy must give the old block back, which shows that no
    // other bit moved. Capcode 1's enable is bit 0x02 of byte 32, capcode 6's that of byte 37.
    after[31 + n] ^= 0x02;
    EXPECT_EQ(after, before) << n;
    edit(rig, 4 * n - 2, "");
    EXPECT_EQ(rig.st.block, before) << n;
  }
}

TEST(DisplayModes, FourPicksFillCapcode1LeftToRight) {
  Rig rig;
  edit(rig, 3, "aNip");
  // Two slots to a byte, the first in the high nibble: A (2) and N (0) give 0x20, I (C) and P (1)
  // give 0xC1.
  EXPECT_EQ(rig.st.image()[40], 0x20);
  EXPECT_EQ(rig.st.image()[41], 0xC1);
  EXPECT_EQ(rig.text(28, 4, 4), "ANIP");
  EXPECT_TRUE(rig.attr_run(28, 4, 4, colour::kNotice));
  // The last pick, P, is the one that stays.
  EXPECT_EQ(rig.st.cou1, 0x11);
}

TEST(DisplayModes, OneSlotCapcodesKeepTheirNeighbours) {
  struct Case {
    int n;
    int byte;
    uint8_t after;
  };
  // Defaults: byte 48 = 0x22 (capcodes 4 and 5), byte 49 = 0x20 (capcode 6, capcode 1's types).
  for (Case c : {Case{4, 48, 0x12}, Case{5, 48, 0x21}, Case{6, 49, 0x10}}) {
    Rig rig;
    // One P puts code 1 into a single nibble. For capcode 5 that is the low one, so 0x22 becomes
    // 0x21 and capcode 4's 2 stays.
    edit(rig, 4 * c.n - 1, "p");
    EXPECT_EQ(rig.st.image()[c.byte], c.after) << c.n;
  }
}

// A picker takes no key but its letters: each other key costs one error
// beep and the picker goes on waiting.
TEST(Pickers, RefuseEveryOtherKey) {
  for (int item : {3, 4}) {
    Rig rig;
    test::go_to_item(rig, item);
    rig.keys.press(key::kEnter);
    for (uint16_t k : {key::kBackspace, key::kEnter, key::kEsc, ascii_key('x')}) rig.keys.press(k);
    rig.keys.type(item == 3 ? "AAAA" : "MMMM");
    test::one_pass(rig);
    std::vector<std::pair<double, unsigned>> beeps;
    // An error beep holds the picker for 700 ms, so the four refused keys beep one after the
    // other.
    for (double t : {0.0, 700.0, 1400.0, 2100.0})
      for (auto tone : test::error_beep_at(t)) beeps.push_back(tone);
    EXPECT_EQ(rig.tones(), beeps) << item;
    EXPECT_EQ(rig.text(item == 3 ? 28 : 34, 4, 4), item == 3 ? "AAAA" : "MMMM");
    EXPECT_EQ(rig.keys.pending(), 0u);
  }
}

TEST(Pickers, LeaveTheCodeInCou1) {
  struct Pick {
    int item;
    char letter;
    uint8_t cou1;
  };
  for (Pick p : {Pick{15, 'a', 0x22}, {15, 'I', 0xCC}, {15, 'n', 0x00}, {15, 'P', 0x11}, {16, 'm', 0xFF},
                 {16, 'p', 0x00}}) {
    Rig rig;
    // A start value that none of the picks gives, so that the 0x00 of N and P also proves a write.
    rig.st.cou1 = 0x5A;
    edit(rig, p.item, std::string(1, p.letter));
    EXPECT_EQ(rig.st.cou1, p.cou1) << p.letter;
    EXPECT_EQ(rig.ch(p.item == 15 ? 68 : 73, 5), std::toupper(p.letter)) << "echoed in upper case";
  }
}

TEST(MessageTypes, Capcode2FillsTheHighNibbleFirstPickHighest) {
  Rig rig;
  Bytes img = rig.st.image();
  // The low nibble belongs to capcode 3 and must survive. M is 1 and P is 0, so MPPM is binary
  // 1001 and the byte becomes 0x95.
  img[50] = 0x05;
  edit(rig, 8, "MppM");
  EXPECT_EQ(img[50], 0x95);
  EXPECT_EQ(rig.text(73, 4, 4), "MPPM");
}

TEST(MessageTypes, SlotsOfEachCapcode) {
  struct Case {
    int n;
    const char* typed;
    int byte;
    uint8_t before, after;
  };
  // Capcodes 1 and 3 fill a low nibble, first pick highest: MPMM is 1011, so 0xF0 becomes 0xFB.
  // Capcodes 4, 5 and 6 have one bit each in byte 51: 0x80, 0x40 and 0x20. The other bits must
  // keep their before value.
  const Case cases[] = {
      {1, "MPMM", 49, 0xF0, 0xFB},
      {3, "pmmp", 50, 0xAF, 0xA6},
      {4, "P", 51, 0xFF, 0x7F},
      {5, "P", 51, 0xFF, 0xBF},
      {6, "M", 51, 0x00, 0x20},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.st.image()[c.byte] = c.before;
    edit(rig, 4 * c.n, c.typed);
    EXPECT_EQ(rig.st.image()[c.byte], c.after) << "capcode " << c.n;
  }
}

}  // namespace
}  // namespace qm
