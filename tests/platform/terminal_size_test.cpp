// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/terminal_size.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(TerminalSize, TwentyFourRowsSufficeWhileRow25IsBlank) {
  Console con(0x1F);
  con.clrscr();
  EXPECT_EQ(rows_needed(con), 24);
  con.gotoxy(1, 24);
  con.cputs("x");  // row 24 is shown; it asks for nothing more
  EXPECT_EQ(rows_needed(con), 24);
  con.gotoxy(1, 25);
  // Blank is judged by what the character shows, not by its code being 0x20.
  con.plain_char(0xFF);  // shows as a blank
  EXPECT_EQ(rows_needed(con), 24);
  // The whole of row 25 counts: one character near its right end raises the need from 24 to 25.
  con.gotoxy(79, 25);
  con.cputs("x");
  EXPECT_EQ(rows_needed(con), 25);
}

TEST(TerminalSize, FitByColumnsAndRows) {
  struct Case {
    int cols, rows, needed;
    ScreenFit fit;
  };
  // The same 80x24 terminal gets top_rows when 24 rows are needed and too_small when 25 are. From
  // 25 rows up the fit is whole even if 24 would do, and a missing column is never made up for by
  // rows, as 79x25 shows.
  const Case cases[] = {
      {80, 25, 24, ScreenFit::whole},     {132, 50, 25, ScreenFit::whole},
      {80, 24, 24, ScreenFit::top_rows},  {200, 24, 24, ScreenFit::top_rows},
      {80, 24, 25, ScreenFit::too_small}, {79, 25, 24, ScreenFit::too_small},
      {80, 23, 24, ScreenFit::too_small}, {60, 20, 24, ScreenFit::too_small},
      {1, 1, 24, ScreenFit::too_small},
  };
  for (const Case& c : cases)
    EXPECT_EQ(screen_fit(c.cols, c.rows, c.needed), c.fit) << c.cols << "x" << c.rows << " needing " << c.needed;
}

TEST(TerminalSize, TheNoticeNamesBothSizesAndTheWayOut) {
  EXPECT_EQ(size_notice(60, 20, 24),
            (std::vector<std::string>{"qmprog needs a terminal of at least 80x24;",
                                      "this one is 60x20. Please enlarge it.", "F10 ends the program."}));
  // The least height follows the rows needed now, the third argument; the width stays 80.
  EXPECT_EQ(size_notice(80, 24, 25)[0], "qmprog needs a terminal of at least 80x25;");
}

}  // namespace
}  // namespace qm
