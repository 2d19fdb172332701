// SPDX-License-Identifier: GPL-2.0-or-later
// The main screen as the agent sees it after a pass's clear.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "image/fields.h"
#include "support/control_screen.h"
#include "support/rig.h"
#include "ui/toolkit/attributes.h"
#include "ui/main_screen.h"

namespace qm {
namespace {

using test::Rig;

// The default image with agent code 5A, one string a row. On the right of
// rows 4..6 the enable and display fields stand at columns 64 and 68, where
// the item wait parks the cursor and the editors put their fields.
const std::vector<std::string> kDefaultScreen = {
    "     ▲             QM-360 & QM-350  Pager Programmer ( RUSSIA ) VER1.3B",
    "  ◄  ▼  ► Capcode#1 Increase:OFF ============ (2000/01)  Capcode#2 Increase:OFF",
    "┌──────────────────────────────────────────────────────────────────────────────┐",
    "│ Capcode #1 - 30018   ON  AAAA  PPPP    Capcode #2 - 900000   ON  AAAA MMMM   │",
    "│ Capcode #3 - 1900000 ON  AAAA  MMMM    Capcode #4 - 1030018  ON  AAAA MMMM   │",
    "│ Capcode #5 - 1234567 OFF AAAA  MMMM    Capcode #6 - 1234567  OFF AAAA MMMM   │",
    "│ Out Of Service Area    - 10 MIN.       Pocsag Signal Rate      - 1200        │",
    "│ Mail Alert             - ENABLE        Power Up Logo           - ZENTRA      │",
    "│ Pager Manual Write     - ON            Sequential Lockout      - 240 seconds │",
    "│ Pocsag Signal Polarity - NORMAL        Reminder Alert          - 2 MIN.      │",
    "│ Pass Word1             - 5A4719        Date Display Format     - DD-MM-YY    │",
    "│                                                                              │",
    "│──────────────────────────────────────────────────────────────────────────────│",
    "│[SPACE bar] : Program Pager  [F4] : Write To File     [F9]  : Verify Pager    │",
    "│[F3] : Read Pager            [F5] : Read From File    [F10] : Exit Prog       │",
    "│──────────────────────────────────────────────────────────────────────────────│",
    "│  ┌──────────────────────────────────────────────────────────────────────┐    │",
    "│  │                                                                      │    │",
    "│  │                                                                      │    │",
    "│  │                                                                      │    │",
    "│  │                                                                      │    │",
    "│  │                                                                      │    │",
    "│  └──────────────────────────────────────────────────────────────────────┘    │",
    "└──────────────────────────────────────────────────────────────────────────────┘",
    "",
};

// Pads a UTF-8 row with blanks to 80 characters.
std::string padded(std::string row) {
  int chars = 0;
  // Counts only bytes that do not continue a character (10xxxxxx), so a three-byte arrow or frame
  // character counts once. A row of more than 80 characters would make the blank count negative,
  // and the cast would turn it into a huge size that the string refuses.
  for (unsigned char c : row) chars += (c & 0xC0) != 0x80;
  return row + std::string(static_cast<size_t>(80 - chars), ' ');
}

// Each test gets its own rig with the default image. img is a view into that rig's state, so it
// must be declared after rig, and what a test sets through it is what disp_menu draws.
struct MainScreen : ::testing::Test {
  Rig rig;
  Bytes img = rig.st.image();
  // Clears and draws as one pass does. A test may call it again to see what the next pass would
  // show.
  void draw() {
    test::clear_as_main_loop(rig);
    disp_menu(rig.st);
  }
};

TEST_F(MainScreen, DefaultImageEqualsThePictureRowByRow) {
  set(img, field::agent_code, 0x5A);
  draw();
  // An ASSERT, so that a picture of the wrong length ends the test before the loop reads past its
  // last row.
  ASSERT_EQ(kDefaultScreen.size(), 25u);
  // Screen rows count from 1, the picture's strings from 0.
  for (int y = 1; y <= 25; ++y) EXPECT_EQ(test::utf8_row(rig, y), padded(kDefaultScreen[y - 1])) << "row " << y;
}

TEST_F(MainScreen, ColourRoles) {
  draw();
  // The run covers columns 15 to 71: the text starts only at column 20, and the blanks before it
  // carry the title colour too.
  EXPECT_TRUE(rig.attr_run(15, 1, 57, colour::kTitle)) << "title";
  EXPECT_TRUE(rig.attr_run(11, 2, 19, colour::kTitle)) << "Capcode#1 Increase:";
  EXPECT_TRUE(rig.attr_run(34, 2, 22, colour::kTitle));
  EXPECT_TRUE(rig.attr_run(58, 2, 19, colour::kTitle));
  // The 19 cells of the name end at column 29, so the switch's value fills columns 30 to 32.
  EXPECT_TRUE(rig.attr_run(30, 2, 3, colour::kScreen)) << "switch values are plain";
  EXPECT_TRUE(rig.attr_run(77, 2, 3, colour::kScreen));
  // The arrow at column 6 is looked at on row 1, those at 3 and 9 on row 2.
  for (int x : {6, 3, 9}) EXPECT_EQ(rig.attr(x, x == 6 ? 1 : 2), colour::kScreen) << "arrow at " << x;

  for (int y = 4; y <= 6; ++y) {
    // Thirteen cells, "Capcode #1 - ", from column 3 to 15; the number starts at 16.
    EXPECT_TRUE(rig.attr_run(3, y, 13, colour::kLabel)) << "left capcode label, row " << y;
    EXPECT_TRUE(rig.attr_run(42, y, 13, colour::kLabel)) << "right capcode label, row " << y;
    EXPECT_TRUE(rig.attr_run(16, y, 8, colour::kScreen)) << "number and gap, row " << y;
  }
  // Capcodes 1..3: every letter plain.
  EXPECT_TRUE(rig.attr_run(28, 4, 4, colour::kScreen));
  EXPECT_TRUE(rig.attr_run(34, 4, 4, colour::kScreen));
  EXPECT_TRUE(rig.attr_run(68, 4, 4, colour::kScreen));
  EXPECT_TRUE(rig.attr_run(28, 5, 4, colour::kScreen));
  // Capcodes 4..6: the first letter plain, the other three in the label colour.
  for (auto [x, y] : {std::pair{68, 5}, {73, 5}, {28, 6}, {34, 6}, {68, 6}, {73, 6}}) {
    // The pairs are the display and type fields of capcode 4 (row 5, right), capcode 5 (row 6,
    // left) and capcode 6 (row 6, right).
    EXPECT_EQ(rig.attr(x, y), colour::kScreen) << x << "," << y;
    EXPECT_TRUE(rig.attr_run(x + 1, y, 3, colour::kLabel)) << x << "," << y;
  }
  for (int y = 7; y <= 11; ++y) {
    // The left labels fill columns 3 to 27 and the right ones 42 to 67, so the values start at 28
    // and 68.
    EXPECT_TRUE(rig.attr_run(3, y, 25, colour::kLabel)) << "left option label, row " << y;
    EXPECT_TRUE(rig.attr_run(42, y, 26, colour::kLabel)) << "right option label, row " << y;
    EXPECT_EQ(rig.attr(28, y), colour::kScreen);
    EXPECT_EQ(rig.attr(68, y), colour::kScreen);
  }
  EXPECT_TRUE(rig.attr_run(2, 14, 74, colour::kLabel)) << "legend";
  EXPECT_TRUE(rig.attr_run(2, 15, 74, colour::kLabel));
  EXPECT_TRUE(rig.attr_run(1, 3, 80, colour::kScreen)) << "frame";
  EXPECT_TRUE(rig.attr_run(1, 20, 80, colour::kScreen)) << "help box";
  EXPECT_EQ(rig.console.attr(), colour::kScreen) << "left by the last frame";
}

// One change to the default image and the cells it must show from (x, y). Blanks at the end of
// shown count, and can prove that a short value leaves nothing of a longer one behind.
struct ValueCase {
  const char* what;
  std::function<void(Bytes)> setup;
  int x, y;
  std::string shown;
};

TEST_F(MainScreen, ValueTexts) {
  const ValueCase cases[] = {
      {"capcode 8 unpadded", [](Bytes b) { set_capcode(b, 1, 8); }, 16, 4, "8       ON "},
      {"7-digit capcode on the right", [](Bytes b) { set_capcode(b, 2, 2097151); }, 55, 4, "2097151  ON "},
      {"capcode 4 P and M, repeated", [](Bytes b) {
         // The codes are given with both nibbles alike: 0x11 is P for display, 0xFF is M for type.
         // Capcode 4 stores one of each, and the screen repeats it four times.
         write_display_slot(b, 4, 1, 0x11);
         write_type_slot(b, 4, 1, 0xFF);
       }, 68, 5, "PPPP MMMM"},
      {"unknown display code", [](Bytes b) { write_display_slot(b, 1, 2, 0x55); }, 28, 4, "AIAA"},
      {"both ideographic codes", [](Bytes b) {
         // The codes 0xC and 0xD both show as I. Slots 1 and 4 are set and the two between keep
         // their default A, hence IAAI.
         write_display_slot(b, 3, 1, 0xCC);
         write_display_slot(b, 3, 4, 0xDD);
       }, 28, 5, "IAAI"},
      {"numeric", [](Bytes b) { write_display_slot(b, 2, 3, 0x00); }, 68, 4, "AANA"},
      {"SIMPLIFIED over the region", [](Bytes b) { set(b, field::char_table, 12); }, 43, 1,
       "ProgrammerSIMPLIFIED  VER1.3B"},
      {"ENGLISH", [](Bytes b) { set(b, field::char_table, 2); }, 53, 1, "ENGLISH     VER1.3B"},
      {"TRADITIONAL", [](Bytes b) { set(b, field::char_table, 13); }, 53, 1, "TRADITIONAL VER1.3B"},
      {"agent code and password below 0x10", [](Bytes b) {
         set(b, field::agent_code, 0x05);
         // The agent code and the password stand side by side in hexadecimal with their leading
         // zeros: 0x05 and 0x0A03 show as 050A03, not 5A03.
         set_pager_password(b, 0x0A03);
       }, 28, 11, "050A03"},
      {"out of service off", [](Bytes b) { set(b, field::out_of_service_on, 0); }, 28, 7, "DISABLE"},
      {"out of service 1 minute", [](Bytes b) { set(b, field::out_of_service_time, 0); }, 28, 7, "1 MIN. "},
      {"1024 bps", [](Bytes b) { set(b, field::signal_rate, 1); }, 68, 7, "1024"},
      {"512 bps", [](Bytes b) { set(b, field::signal_rate, 0); }, 68, 7, "512 "},
      {"mail alert off", [](Bytes b) { set(b, field::mail_alert, 0); }, 28, 8, "DISABLE"},
      {"logo 14 with the tag", [](Bytes b) { set(b, field::power_up_logo, 14); }, 57, 8,
       "[CHINESE]- KORB ZENTRA"},
      {"logo 11 with the tag", [](Bytes b) { set(b, field::power_up_logo, 11); }, 57, 8, "[CHINESE]- CORVINTHA"},
      {"logo 13 without", [](Bytes b) { set(b, field::power_up_logo, 13); }, 57, 8, "         - ZENTRA   "},
      {"logo 2", [](Bytes b) { set(b, field::power_up_logo, 2); }, 68, 8, "Brambleck"},
      {"manual write off", [](Bytes b) { set(b, field::manual_write_off, 1); }, 28, 9, "OFF"},
      {"lockout off", [](Bytes b) { set(b, field::seq_lockout_on, 0); }, 68, 9, "DISABLE"},
      {"lockout 30 seconds", [](Bytes b) { set(b, field::seq_lockout_time, 0); }, 68, 9, "30 seconds "},
      {"inverted", [](Bytes b) { set(b, field::signal_polarity, 1); }, 28, 10, "INVERTED"},
      {"reminder 1 hour", [](Bytes b) { set(b, field::reminder_alert, 3); }, 68, 10, "1 HOUR "},
      {"reminder off", [](Bytes b) { set(b, field::reminder_alert, 0); }, 68, 10, "DISABLE"},
      {"month first", [](Bytes b) { set(b, field::date_format, 1); }, 68, 11, "MM-DD-YY"},
      {"capcode disabled", [](Bytes b) { toggle_capcode_enable(b, 1); }, 24, 4, "OFF "},
  };
  for (const ValueCase& c : cases) {
    // Each case starts from its own default rig instead of the fixture's, so neither the image nor
    // the screen carries over from the case before.
    Rig fresh;
    c.setup(fresh.st.image());
    test::clear_as_main_loop(fresh);
    disp_menu(fresh.st);
    // Only as many cells as shown has are compared; the rest of the row is not looked at.
    EXPECT_EQ(fresh.text(c.x, c.y, static_cast<int>(c.shown.size())), c.shown) << c.what;
  }
}

// The table name is plain-written over the title, so it keeps the title's colour.
TEST_F(MainScreen, CharTableNameKeepsTheTitleColour) {
  set(img, field::char_table, 13);
  draw();
  // The name starts at column 53, inside the title's run of columns 15 to 71.
  EXPECT_TRUE(rig.attr_run(15, 1, 57, colour::kTitle));
  EXPECT_EQ(rig.attr(6, 2), colour::kScreen) << "down arrow";
}

TEST_F(MainScreen, IncreaseSwitchesShowOn) {
  // flagc belongs to the first switch alone; the second must stay OFF.
  rig.st.flagc = Increase::on;
  draw();
  // ON is followed by a blank, so it takes the same three cells as OFF.
  EXPECT_EQ(rig.text(11, 2, 22), "Capcode#1 Increase:ON ");
  EXPECT_EQ(rig.text(58, 2, 22), "Capcode#2 Increase:OFF");
}

// Drawing also writes to the image, so it may differ after a pass without any edit. With character
// table 13, trad_ideograph decides which ideographic code is kept: 1 turns 0xC into 0xD, 0 turns
// it back.
TEST_F(MainScreen, DrawingNormalisesIdeographicCodes) {
  write_display_slot(img, 1, 1, 0xCC);
  // Capcode 6's single slot shares byte 49 with capcode 1's message types, so the rewrite there
  // must touch one nibble only.
  write_display_slot(img, 6, 1, 0xCC);
  write_display_slot(img, 2, 2, 0x55);
  set(img, field::char_table, 13);
  set(img, field::trad_ideograph, 1);
  draw();
  // The slot holds one nibble, so the 0xCC written above is read back as a single digit, here
  // already changed to 0xD.
  EXPECT_EQ(get(img, display_slot(1, 1)), 0xDu);
  EXPECT_EQ(get(img, display_slot(6, 1)), 0xDu);
  EXPECT_EQ(get(img, display_slot(2, 2)), 0x5u) << "unknown codes stay";
  EXPECT_EQ(rig.text(28, 4, 4), "IAAA");

  set(img, field::trad_ideograph, 0);
  // The image still holds the 0xD codes of the first draw, so this one shows the change in the
  // other direction.
  draw();
  EXPECT_EQ(get(img, display_slot(1, 1)), 0xCu);
  EXPECT_EQ(get(img, display_slot(6, 1)), 0xCu);
  EXPECT_EQ(img[49] & 0x0F, 0x00) << "capcode 1's type bits, beside capcode 6's code";
}

TEST_F(MainScreen, PagerReadNoticeShowsOnceWithBell) {
  rig.st.flag1 = Notice::pager_read;
  // The notice waits for a key, and this one lets the draw return.
  rig.keys.type("x");
  draw();
  // 16 blanks, 25 characters of text and 21 blanks make up the 62 columns. The text therefore
  // starts at column 25, like the key prompt two rows below.
  EXPECT_EQ(rig.text(9, 18, 62), std::string(16, ' ') + "Read data is complete   !" + std::string(21, ' '));
  EXPECT_EQ(rig.text(25, 20, 31), "Press any  key  to continue ...");
  EXPECT_TRUE(rig.attr_run(9, 18, 62, colour::kNotice));
  EXPECT_TRUE(rig.attr_run(9, 22, 62, colour::kNotice));
  // The bell sounds at once, before the 1500 ms wait.
  EXPECT_EQ(rig.bell_ms(), std::vector<double>{0.0});
  EXPECT_EQ(rig.now_ms(), 1500.0) << "waits before the key read";
  EXPECT_EQ(rig.keys.pending(), 0u) << "the key is taken";
  EXPECT_EQ(rig.st.flag1, Notice::none);

  // No key is queued for this draw: with flag1 back at none there is no notice to wait on.
  draw();
  EXPECT_EQ(rig.text(9, 18, 62), std::string(62, ' ')) << "shown once";
  EXPECT_EQ(rig.bell_ms().size(), 1u);
}

TEST_F(MainScreen, FileLoadNoticeHasNoBell) {
  rig.st.flag1 = Notice::file_loaded;
  rig.keys.type("x");
  draw();
  // The same place on the screen as the pager's notice, with its own text.
  EXPECT_EQ(rig.text(25, 18, 29), "Read from file is complete  !");
  EXPECT_TRUE(rig.bell_ms().empty());
  EXPECT_EQ(rig.st.flag1, Notice::none);
}

TEST_F(MainScreen, NoticeIsClearedEvenIfItsKeyWaitNeverEnds) {
  rig.st.flag1 = Notice::pager_read;
  // With no key queued the draw stops at the notice's key wait, which run reports as -1. flag1
  // must already be cleared by then; if it were cleared only after the key, the notice would still
  // be pending here.
  EXPECT_EQ(rig.run([&] { draw(); }), -1);
  EXPECT_EQ(rig.st.flag1, Notice::none);
}

}  // namespace
}  // namespace qm
