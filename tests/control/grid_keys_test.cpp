// SPDX-License-Identifier: GPL-2.0-or-later
// The item wait: cursor moves over the grid, F1/F2, the error line, F10 and
// the command keys, seen on the next pass's screen.

#include <gtest/gtest.h>

#include "control/grid.h"
#include "platform/keyboard.h"
#include "platform/keys/key_decoder.h"
#include "support/control_rig.h"
#include "support/link_rig.h"
#include "ui/toolkit/attributes.h"
#include "ui/help_texts.h"

namespace qm {
namespace {

using test::PagerRig;
using test::Rig;
using test::run_passes;

std::string help_title(int item) { return help_text(item)[0].text; }

struct Move {
  int row, col;
  uint16_t key;
  int item;  // item reached
  int x, y;  // where the next item wait parks the cursor
};

TEST(GridKeys, MovesReachTheItemAndParkTheCursorOnItsValue) {
  const Move moves[] = {
      {0, 0, key::kUp, 33, 28, 11},   {0, 4, key::kUp, 34, 68, 11},    {0, 3, key::kUp, 33, 28, 11},
      {0, 2, key::kDown, 11, 28, 5},  {7, 0, key::kDown, 1, 16, 4},    {7, 1, key::kDown, 5, 55, 4},
      {7, 3, key::kDown, 4, 34, 4},   {7, 2, key::kDown, 3, 28, 4},    {7, 1, key::kUp, 32, 68, 10},
      {2, 5, key::kDown, 26, 68, 7},  {2, 3, key::kDown, 25, 28, 7},   {2, 4, key::kDown, 26, 68, 7},
      {2, 6, key::kUp, 15, 68, 5},    {3, 1, key::kUp, 21, 55, 6},     {3, 3, key::kUp, 17, 16, 6},
      {3, 0, key::kUp, 17, 16, 6},    {3, 1, key::kDown, 28, 68, 8},   {1, 5, key::kDown, 22, 64, 6},
      {1, 2, key::kUp, 3, 28, 4},     {4, 0, key::kUp, 25, 28, 7},     {6, 1, key::kDown, 34, 68, 11},
      {0, 7, key::kRight, 1, 16, 4},  {0, 0, key::kLeft, 8, 73, 4},    {0, 1, key::kRight, 3, 28, 4},
      {4, 0, key::kRight, 28, 68, 8}, {4, 0, key::kLeft, 28, 68, 8},   {4, 3, key::kRight, 27, 28, 8},
      {5, 6, key::kLeft, 30, 68, 9},  {1, 4, key::kRight, 14, 64, 5},  {2, 7, key::kLeft, 23, 68, 6},
  };
  for (const Move& m : moves) {
    Rig rig;
    rig.st.X1 = m.row;
    rig.st.Y1 = m.col;
    rig.keys.press(m.key);
    run_passes(rig);
    std::string where = "from row " + std::to_string(m.row) + " column " + std::to_string(m.col);
    EXPECT_EQ(current_item(rig.st), m.item) << where;
    EXPECT_EQ(rig.console.wherex(), m.x) << where;
    EXPECT_EQ(rig.console.wherey(), m.y) << where;
    EXPECT_EQ(rig.text(9, 18, 62).substr(0, help_title(m.item).size()), help_title(m.item)) << where;
    EXPECT_TRUE(rig.tones().empty()) << where;
  }
}

TEST(GridKeys, StartsOnItemOneWithItsHelp) {
  Rig rig;
  run_passes(rig);
  EXPECT_EQ(rig.console.wherex(), 16);
  EXPECT_EQ(rig.console.wherey(), 4);
  EXPECT_EQ(rig.console.attr(), colour::kNotice);
  EXPECT_EQ(rig.text(9, 18, 62), std::string("     [ 1st Capcode(address) input  ]") + std::string(26, ' '));
  for (int y = 18; y <= 21; ++y) EXPECT_TRUE(rig.attr_run(9, y, 62, colour::kNotice)) << "row " << y;
  EXPECT_TRUE(rig.attr_run(9, 22, 62, colour::kScreen)) << "the F1 line is plain-written";
  EXPECT_EQ(rig.ch(4, 17), 0xDA) << "help box";
}

TEST(GridKeys, F1AndF2SwitchTheIncreaseOnTheTopRowOnly) {
  for (int col = 0; col < 8; ++col) {
    Rig rig;
    rig.st.Y1 = col;
    rig.keys.press(key::kF1);
    run_passes(rig);
    EXPECT_EQ(rig.text(11, 2, 22), "Capcode#1 Increase:ON ") << "column " << col;
    EXPECT_EQ(rig.text(58, 2, 22), "Capcode#2 Increase:OFF");
    rig.keys.press(key::kF2);
    rig.keys.press(key::kF1);
    run_passes(rig);
    EXPECT_EQ(rig.text(11, 2, 22), "Capcode#1 Increase:OFF") << "column " << col;
    EXPECT_EQ(rig.text(58, 2, 22), "Capcode#2 Increase:ON ");
    EXPECT_EQ(rig.st.flagc, Increase::off);
    EXPECT_EQ(rig.st.flagm, Increase::on);
    EXPECT_TRUE(rig.tones().empty());
  }
}

struct Refusal {
  int row, col;
  uint16_t key;
};

// Keys a handler does not take: the error line with the error beep, and
// nothing changes.
TEST(GridKeys, RefusedKeysGiveTheErrorLine) {
  const Refusal refusals[] = {
      {1, 0, key::kF1}, {2, 3, key::kF2}, {3, 0, key::kF1}, {7, 1, key::kF2}, {0, 0, key::kEsc},
      {0, 5, key::kF6}, {4, 1, ascii_key('a')}, {5, 0, key::kHome}, {6, 0, key::kBackspace}, {2, 6, key::kTab},
      // What the terminal decoder gives for a non-PC character or an unknown sequence, é, Ctrl-Left.
      {1, 2, kUnknownKey}, {3, 1, 0x0082}, {0, 3, 0x7300},
  };
  for (const Refusal& r : refusals) {
    Rig rig;
    rig.st.X1 = r.row;
    rig.st.Y1 = r.col;
    rig.keys.press(r.key);
    EXPECT_EQ(rig.run([&] { main_pass(rig.st); }), -1);
    std::string where = "key " + std::to_string(r.key) + " on row " + std::to_string(r.row);
    EXPECT_EQ(rig.text(20, 22, 14), " Error input !") << where;
    EXPECT_TRUE(rig.attr_run(20, 22, 14, colour::kErrorLine)) << where;
    EXPECT_EQ(rig.tones(), test::error_beep_at(0)) << where;
    EXPECT_EQ(rig.st.X1, r.row) << where;
    EXPECT_EQ(rig.st.Y1, r.col) << where;
    EXPECT_EQ(rig.st.flagc, Increase::off) << where;
    EXPECT_EQ(rig.st.flagm, Increase::off) << where;
  }
}

TEST(GridKeys, F10EndsWithStatusOneOnAClearedScreen) {
  for (auto [row, col] : {std::pair{0, 0}, {2, 5}, {3, 1}, {7, 0}}) {
    Rig rig;
    rig.st.X1 = row;
    rig.st.Y1 = col;
    rig.keys.press(key::kF10);
    rig.keys.press(key::kDown);  // never read
    EXPECT_EQ(run_passes(rig), 1) << row << "," << col;
    EXPECT_EQ(rig.console.attr(), 0x07) << "start-up attribute";
    for (int y = 1; y <= 25; ++y) {
      EXPECT_EQ(rig.row(y), std::string(80, ' '));
      EXPECT_TRUE(rig.attr_run(1, y, 80, 0x07));
    }
  }
}

// One pass, so that the screen is the one SPACE leaves, not the next pass's.
TEST(GridKeys, SpaceProgramsThenSoundsTheCompletionBeep) {
  PagerRig rig;
  rig.keys.press(key::kSpace);
  rig.keys.press(key::kEnter);  // the result's key wait
  test::one_pass(rig);
  EXPECT_EQ(rig.keys.pending(), 0u);
  EXPECT_EQ(rig.text(25, 18, 27), "Program data is complete  !");
  EXPECT_NE(rig.text(20, 22, 14), " Error input !");
  double end = rig.now_ms();
  EXPECT_EQ(rig.tones(), (std::vector<std::pair<double, unsigned>>{{end - 100, 350}, {end, 0}}))
      << "the completion beep alone, after the result's key";
}

// The commands run from any row; they are no refused keys and move nothing.
TEST(GridKeys, CommandKeysAreTakenOnEveryRow) {
  for (uint16_t k : {key::kF3, key::kF4, key::kF5, key::kF9}) {
    for (int row : {0, 1, 2, 3, 7}) {
      Rig rig;
      rig.st.X1 = row;
      rig.st.Y1 = 1;
      rig.keys.press(k);
      rig.run([&] { main_pass(rig.st); });
      EXPECT_NE(rig.text(20, 22, 14), " Error input !") << "key " << k << " row " << row;
      EXPECT_EQ(rig.st.X1, row);
      EXPECT_EQ(rig.st.Y1, 1);
    }
  }
}

TEST(GridKeys, TheNoticeKeyHasNoFurtherEffect) {
  Rig rig;
  rig.st.flag1 = Notice::file_loaded;
  rig.keys.type("x");
  rig.keys.press(key::kRight);
  run_passes(rig);
  EXPECT_EQ(rig.st.Y1, 1);
  EXPECT_TRUE(rig.tones().empty());
  EXPECT_NE(rig.text(25, 18, 29), "Read from file is complete  !") << "the next pass shows no notice";
}

// A cursor key that closes the notice is used up whole: its scan code
// (0x4D, an M) must not reach the next picker.
TEST(GridKeys, KeyClosingTheNoticeDoesNotReachAPicker) {
  Rig rig;
  rig.st.flag1 = Notice::file_loaded;
  rig.st.Y1 = 3;  // capcode 1's message types
  rig.keys.press(key::kRight);
  rig.keys.press(key::kEnter);
  rig.keys.type("PPPP");
  test::one_pass(rig);
  EXPECT_EQ(rig.text(34, 4, 4), "PPPP");
  EXPECT_EQ(rig.st.image()[49] & 0x0F, 0x00);
  EXPECT_EQ(rig.keys.pending(), 0u);
}

}  // namespace
}  // namespace qm
