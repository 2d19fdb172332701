// SPDX-License-Identifier: GPL-2.0-or-later
// Help texts as the item wait shows them in the message area.

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "support/control_screen.h"
#include "support/rig.h"
#include "ui/toolkit/attributes.h"
#include "ui/help_texts.h"

namespace qm {
namespace {

using test::Rig;

// Draws the help of chosen items on a freshly cleared screen and compares rows 18 to 22 of the
// message area, both text and colour, with the expected rows. Those are written without their
// trailing blanks and padded here to the area's 62 columns; a longer text would make the unsigned
// count wrap round and the string's constructor throw. A second test reads the help table itself
// for items 1 to 34, which also covers the items that are not drawn.
std::string line(std::string text) { return text + std::string(62 - text.size(), ' '); }

// The help expected for one item. All five rows must be given, "" for a blank one: a row left out
// would be a null pointer, from which no string can be built.
struct Shown {
  int item;
  std::array<const char*, 5> rows;  // rows 18..22, unpadded
};

TEST(HelpTexts, RowsAsShown) {
  // A sample of the items, not all of them. The comparison is exact, so wording, spelling and
  // inner blanks here have to change together with the help table.
  const Shown shown[] = {
      {1, {"     [ 1st Capcode(address) input  ]", "   1. Press ENTER ,You can change 1st Capcode(address).",
           "      Please input Capcode 1 ( 7 Dec digit ).", "",
           "   2. Press [F1] to change Capcode 1 Increase :(ON/OFF).     "}},
      {5, {"     [ 2nd Capcode(address) input  ]", "   1. Press ENTER ,You can change 2nd Capcode(address).", "",
           "   2. Please input Capcode 2 ( 7 Dec digit ).",
           "   2. Press [F2] to change Capcode 2 Increase :(ON/OFF).     "}},
      {21, {"     [ 6th Capcode(address) input  ]", "   1. Press ENTER ,You can change 6th Capcode(address).", "",
            "   2. Please input Capcode 6 ( 7 Dec digit ).", ""}},
      {10, {"     [ 3rd Capcode(address) ENABLE ]", " Press enter ,You can change 3rd Capcode(address) enable.",
            "   ON  : Capcode(address) enable  .", "   OFF : Capcode(address) disable  .", ""}},
      {14, {"     [ 4th Capcode(address) ENABLE ]", " Press ENTER ,You can change 4th Capcode(address) enable.",
            "   ON  : Capcode(address) enable  .", "   OFF : Capcode(address) disable  .", ""}},
      {19, {"     [ Message Display for 5th Capcode(address) ]",
            "   Press ENTER ,You can change the Message Display .",
            "N: Numeric Message Display    A: Alpha-numeric Message Display",
            "P: PRC Numeric Mode Display   I: Ideo-graphic Message Display", ""}},
      {8, {"     [ Message Type for 2nd Capcode(address) ]", "   Press ENTER ,You can change the Message type.",
           "   P : Personal message for current Capcode.", "   M : Mail drop message for current Capcode.", ""}},
      {25, {"        [ Out Of Service Area(Out Of Range) ]",
            " Press ENTER , you can change the Out Of Service function",
            " and can select the Out Of Service timer period ( 1/2/5/10 )", " minutes .", ""}},
      {26, {"        [    POCSAG Signal Rate  ]", " Press ENTER , you can change the POCSAG signal baud rate.", "",
            " You can select either ( 512/ 1200 /2400 ) bps .", ""}},
      {27, {"        [       Mail Alert       ]", " Press ENTER , you can change the page to give an alerty.", "",
            " When it received a new mail drop message  .", ""}},
      {28, {"        [    Power Up Logo       ]", " Press ENTER , you can change the Power Up Logo .", "",
            " This item has two options :  'ZENTRA' or 'DISABLE' display .", ""}},
      {29, {"        [   Pager Manual Write   ]", "      Press ENTER to change the Manual-Write  .",
            "      ON  : Pager Manual Write enable  .", "      OFF : Pager Manual Write disable .", ""}},
      {30, {"        [   Sequential Lockout   ]", " Press ENTER , you can change the Lock out the Sequential",
            " function .", " You can select the Sequential lockout period (disable/30/60", " /120/240 seconds) ."}},
      {31, {"        [ POCSAG Signal Polarity ]", " Press ENTER , you can change the POCSAG signal polarity.", "",
            " This item has two options , 'NORMAL' or 'INVERTED' polarity.", ""}},
      {32, {"        [      Reminder Alert    ]", " Press ENTER , you can change the Reminder Alert function",
            " and can select the Reminder alert timer period ( Disable / 2", "  / 10 minutes / 1 hour ) .", ""}},
      {33, {"         [   Password Code Of Pager ]", "      1. Press ENTER to change the PASSWORD CODE .", "",
            "      2. Please input Password code ( 4 dec digit ).", ""}},
      {34, {"        [   Date Display Format  ]", " Press ENTER , you can change the Date display format .", "",
            " Date can displayed in(MM-DD-YY) or in(DD-MM-YY)style.", ""}},
  };
  for (const Shown& s : shown) {
    // A new rig for each item, so that no row can pass on text left by the item before.
    Rig rig;
    test::clear_as_main_loop(rig);
    show_help(rig.pf, s.item);
    // Items 1 and 5 are the numbers of capcodes 1 and 2. Their last row tells of the F1 or F2
    // increase switch, and is the only one expected in the screen colour instead of the notice
    // colour.
    bool plain_last = s.item == 1 || s.item == 5;
    for (int r = 0; r < 5; ++r) {
      int y = 18 + r;
      bool plain = plain_last && r == 4;
      // The plain row is written with its own trailing blanks, 61 characters in all, so one more
      // blank fills the 62 columns. The other rows are padded by line().
      EXPECT_EQ(rig.text(9, y, 62), plain ? std::string(s.rows[r]) + " " : line(s.rows[r]))
          << "item " << s.item << " row " << y;
      // The colour is checked over the full width, so blank rows and the blanks after a text must
      // carry it too.
      EXPECT_TRUE(rig.attr_run(9, y, 62, plain ? colour::kScreen : colour::kNotice)) << "item " << s.item << " row " << y;
    }
  }
}

// Every item has a title in brackets and five rows that fit the box.
TEST(HelpTexts, EveryItemFitsTheMessageArea) {
  // Items 1 to 24 are four for each of the six capcodes; 25 to 34 are the pager's options.
  for (int item = 1; item <= 34; ++item) {
    HelpText help = help_text(item);
    EXPECT_NE(help[0].text.find('['), std::string::npos) << item;
    // The area runs from column 9 to column 70, which leaves 62 cells for a row.
    for (const HelpLine& l : help) EXPECT_LE(l.text.size(), 62u) << item;
    // The table's own mark for the row that the test above finds in the screen colour.
    EXPECT_EQ(help[4].plain, item == 1 || item == 5) << item;
  }
}

}  // namespace
}  // namespace qm
