// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/console.h"

#include <gtest/gtest.h>

#include "support/rig.h"

namespace qm {
namespace {

TEST(Console, ConsoleWriteColoursAndPlainWriteDoesNot) {
  Console con(0x07);
  con.textattr(0x4E);
  con.gotoxy(10, 5);
  con.cputs("AB");  // cells 10, 11 take 0x4E
  con.textattr(0x1F);
  con.gotoxy(10, 5);
  con.plain_write("X");  // keeps 0x4E
  con.plain_write("\x07");  // rings, takes no cell
  con.cputs("Y");           // lands on column 11, takes 0x1F
  EXPECT_EQ(con.text(10, 5, 2), "XY");
  EXPECT_EQ(con.cell(10, 5).attr, 0x4E);
  EXPECT_EQ(con.cell(11, 5).attr, 0x1F);
  EXPECT_EQ(con.wherex(), 12);
}

TEST(Console, BellRingsOncePerBelAndOccupiesNoCell) {
  test::Rig rig;
  rig.pf.gotoxy(5, 5);
  rig.pf.plain_write("a\x07" "b");
  rig.pf.cputs("\x07");
  EXPECT_EQ(rig.text(5, 5, 3), "ab ");
  EXPECT_EQ(rig.display.bells.size(), 2u);
}

TEST(Console, OutputReachingColumn80WrapsAndTheLastRowScrolls) {
  Console con(0x07);
  con.gotoxy(79, 3);
  con.cputs("xyz");
  EXPECT_EQ(con.text(79, 3, 2), "xy");
  EXPECT_EQ(con.cell(1, 4).ch, 'z');
  EXPECT_EQ(con.wherex(), 2);
  EXPECT_EQ(con.wherey(), 4);

  con.gotoxy(1, 25);
  con.cputs("bottom");
  con.gotoxy(80, 25);
  con.cputs("!");  // the screen moves up one row
  EXPECT_EQ(con.text(1, 24, 6), "bottom");
  EXPECT_EQ(con.cell(80, 24).ch, '!');
  EXPECT_EQ(con.wherey(), 25);
  EXPECT_EQ(con.wherex(), 1);
}

// clrscr fills with the current attribute; normvideo goes back to the start-up one.
TEST(Console, ClearUsesTheAttributeAndNormvideoResetsIt) {
  Console con(0x07);
  con.textattr(0x1F);
  con.gotoxy(30, 12);
  con.clrscr();
  EXPECT_EQ(con.cell(80, 25), (Cell{' ', 0x1F}));
  EXPECT_EQ(con.wherex(), 1);
  EXPECT_EQ(con.wherey(), 1);
  con.normvideo();
  EXPECT_EQ(con.attr(), 0x07);
  con.clrscr();
  EXPECT_EQ(con.cell(40, 10), (Cell{' ', 0x07}));
}

TEST(Console, GotoxyOutsideTheScreenIsIgnored) {
  Console con;
  con.gotoxy(7, 8);
  for (auto [x, y] : {std::pair{0, 1}, {81, 1}, {1, 0}, {1, 26}}) con.gotoxy(x, y);
  EXPECT_EQ(con.wherex(), 7);
  EXPECT_EQ(con.wherey(), 8);
}

TEST(CharacterRead, NonCharacterKeyGivesZeroThenScanCode) {
  test::Rig rig;
  rig.keys.press(key::kUp);
  rig.keys.press(key::kEnter);
  rig.keys.type("a");
  EXPECT_EQ(rig.pf.getch(), 0);
  EXPECT_EQ(rig.pf.getch(), 0x48);
  EXPECT_EQ(rig.pf.getch(), 13);
  EXPECT_EQ(rig.pf.getch(), 'a');
  EXPECT_THROW(rig.pf.getch(), KeysExhausted);
}

TEST(CharacterRead, AKeyReadDropsTheScanCodeLeftBehind) {
  test::Rig rig;
  rig.keys.press(key::kF4);  // answers a "press any key" with its 0
  rig.keys.type("7");
  EXPECT_EQ(rig.pf.getch(), 0);
  EXPECT_EQ(rig.pf.read_key(), ascii_key('7'));
  rig.keys.type("8");
  EXPECT_EQ(rig.pf.getch(), '8');  // not 0x3E, F4's scan code
}

}  // namespace
}  // namespace qm
