// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/terminal_title.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// The terminal's own status line first, else OSC 2 where the TERM type takes it.
TEST(TerminalTitle, OwnStatusLineElseOscTwoWhereTermTakesIt) {
  // With no string to clear the status line, reset opens and closes it with nothing between, which
  // leaves it empty; a clearing string, when given, is used alone.
  const TitleCodes own = title_codes("vt420", "\033[1$}", "\033[0$}", "");
  EXPECT_EQ(title_sequence(own, "qmprog: /dev/parport0"), "\033[1$}qmprog: /dev/parport0\033[0$}");
  EXPECT_EQ(own.reset, "\033[1$}\033[0$}");
  EXPECT_EQ(own.save, "");
  EXPECT_EQ(title_codes("vt420", "\033[1$}", "\033[0$}", "\033[0$~").reset, "\033[0$~");

  for (const char* term : {"xterm-256color", "xterm", "screen", "screen.xterm-256color", "tmux-256color",
                           "rxvt-unicode", "putty"}) {
    const TitleCodes osc = title_codes(term, "", "", "");
    EXPECT_EQ(title_sequence(osc, "qmprog: simulated pager demo/pager.sim"),
              "\033]2;qmprog: simulated pager demo/pager.sim\007")
        << term;
    EXPECT_EQ(osc.save, "\033[22;2t") << term;
    // The order matters: the title is emptied first, then the saved one is popped, so a terminal
    // that ignores the save and restore codes ends with an empty title instead of the program's.
    EXPECT_EQ(osc.reset, "\033]2;\007\033[23;2t") << term;
  }
  for (const char* term : {"linux", "vt100", "dumb", ""}) {
    EXPECT_FALSE(title_codes(term, "", "", "").usable()) << term;
    // Without usable codes the sequence is empty, so the title text cannot land on the screen as
    // ordinary output.
    EXPECT_EQ(title_sequence(title_codes(term, "", "", ""), "x"), "") << term;
  }
}

TEST(TerminalTitle, ControlCharactersCannotEndTheSequenceEarly) {
  const TitleCodes osc = title_codes("xterm", "", "", "");
  // BEL would end the OSC string and ESC could start another sequence. Each control becomes one
  // '?', and the printable ']' after the ESC stays.
  EXPECT_EQ(title_sequence(osc, "a\007b\033]c\n"), "\033]2;a?b?]c?\007");
}

}  // namespace
}  // namespace qm
