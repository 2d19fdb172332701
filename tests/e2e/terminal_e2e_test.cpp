// SPDX-License-Identifier: GPL-2.0-or-later
// The real qmprog in the terminals people have: 24 rows, a small window,
// a terminal without cursor addressing, the C locale, resizes, job control,
// and keys in the forms terminals send them.

#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "e2e/tmux_session.h"
#include "support/temp_dir.h"

namespace qm::e2e {
namespace {

using namespace std::chrono_literals;

class TerminalE2E : public TmuxTest {
 protected:
  void SetUp() override {
    TmuxTest::SetUp();
    if (IsSkipped()) return;
    write_agent_file(folder_.path.string());
  }

  // The station, then its exit status and the terminal modes it left.
  static std::string station(const std::string& env = "") {
    return env + " " + QMPROG_PATH +
           " --sim pager.sim; echo EXIT=$?; stty -a | tr -s ' ;' '\\n\\n' | "
           "grep -xE -- '-?(icanon|echo)' | tr '\\n' ' '; sleep 60";
  }

  TmuxSession& start(const std::string& term = "screen", int cols = 80, int rows = 25,
                     const std::string& locale = "C.UTF-8", const std::string& command = station()) {
    session_ = std::make_unique<TmuxSession>(command, folder_.path.string(), term, cols, rows, locale);
    return *session_;
  }

  TmuxSession& login(const std::string& term = "screen", int rows = 25, const std::string& locale = "C.UTF-8") {
    TmuxSession& s = start(term, 80, rows, locale);
    EXPECT_TRUE(s.wait_for_text("PLEASE ENTER YOUR PASSWORD2:")) << dump();
    s.type("123456");
    EXPECT_TRUE(wait_cursor(16, 4)) << dump();
    return s;
  }

  bool wait_cursor(int x, int y) {
    return session_->wait([&](const Screen& s) { return s.cursor_x == x && s.cursor_y == y; });
  }

  // The screen once two captures in a row agree.
  Screen settled() const {
    Screen before = session_->screen();
    for (int i = 0; i < 100; ++i) {
      Screen now = session_->screen();
      if (same_rows(now, before, static_cast<int>(now.rows.size())) && now.cursor_x == before.cursor_x &&
          now.cursor_y == before.cursor_y)
        return now;
      before = now;
    }
    return before;
  }

  // Glyphs, colours and brightness of rows 1 to n.
  static bool same_rows(const Screen& a, const Screen& b, int n) {
    if (static_cast<int>(a.rows.size()) < n || static_cast<int>(b.rows.size()) < n) return false;
    for (int y = 0; y < n; ++y) {
      if (a.rows[y].size() != b.rows[y].size()) return false;
      for (size_t x = 0; x < a.rows[y].size(); ++x) {
        const ScreenCell &p = a.rows[y][x], &q = b.rows[y][x];
        if (p.glyph != q.glyph || p.attr() != q.attr() || p.bold != q.bold) return false;
      }
    }
    return true;
  }

  std::string dump() const { return session_ ? "\n" + session_->screen().text() : ""; }

  test::TempDir folder_;
  std::unique_ptr<TmuxSession> session_;
};

std::string repeated(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST_F(TerminalE2E, In24RowsLoginAndMainScreenShowAsIn25) {
  TmuxSession& tall = start("screen", 80, 25);
  ASSERT_TRUE(tall.wait_for_text("PLEASE ENTER YOUR PASSWORD2:")) << dump();
  const Screen login25 = settled();
  tall.type("123456");
  ASSERT_TRUE(wait_cursor(16, 4)) << dump();
  const Screen main25 = settled();

  TmuxSession& s = start("screen", 80, 24);
  EXPECT_TRUE(s.wait([&](const Screen& scr) {
    return same_rows(scr, login25, 24) && scr.cursor_x == login25.cursor_x && scr.cursor_y == login25.cursor_y;
  })) << dump();
  s.type("123456");
  EXPECT_TRUE(s.wait([&](const Screen& scr) {
    return same_rows(scr, main25, 24) && scr.cursor_x == 16 && scr.cursor_y == 4;
  })) << dump();
  EXPECT_EQ(s.screen().row(24), "└" + repeated("─", 78) + "┘");
  s.keys("Down");
  EXPECT_TRUE(wait_cursor(16, 5)) << dump();
}

// A terminal larger than the console shows it as an 80x25 one does, also
// where the cursor wraps at the right margin without the vt100's delay
// (ansi), and its size notice gives the real size.
TEST_F(TerminalE2E, LargerThanTheConsoleItShowsTheConsoleAsIs) {
  for (const char* term : {"ansi", "screen"}) {
    start(term, 80, 25);
    ASSERT_TRUE(session_->wait_for_text("PLEASE ENTER YOUR PASSWORD2:")) << term << dump();
    session_->type("123456");
    ASSERT_TRUE(wait_cursor(16, 4)) << term << dump();
    const Screen at80 = settled();
    auto shows_console = [&](const Screen& scr) {
      for (int y = 1; y <= 25; ++y) {
        if (scr.text(1, y, 80) != at80.text(1, y, 80)) return false;
        if (scr.text(81, y, static_cast<int>(scr.rows[y - 1].size()) - 80) !=
            std::string(scr.rows[y - 1].size() - 80, ' '))
          return false;
      }
      return scr.cursor_x == 16 && scr.cursor_y == 4;
    };
    TmuxSession& s = start(term, 130, 40);
    ASSERT_TRUE(s.wait_for_text("PLEASE ENTER YOUR PASSWORD2:")) << term << dump();
    s.type("123456");
    EXPECT_TRUE(s.wait(shows_console)) << term << dump();
    s.resize(70, 30);
    EXPECT_TRUE(s.wait_for_text("this one is 70x30. Please enlarge it.")) << term << dump();
    s.resize(200, 60);
    EXPECT_TRUE(s.wait(shows_console)) << term << dump();
  }
}

TEST_F(TerminalE2E, TooSmallOnlyF10GetsOutAndTheNoticeSaysSo) {
  TmuxSession& s = start("screen", 60, 20);
  ASSERT_TRUE(s.wait_for_text("qmprog needs a terminal of at least 80x24;")) << dump();
  EXPECT_TRUE(s.screen().contains("this one is 60x20. Please enlarge it.")) << dump();
  EXPECT_TRUE(s.screen().contains("F10 ends the program.")) << dump();
  s.type("123456");  // typed blind: dropped, so the login still waits
  s.keys("Enter");
  s.resize(80, 25);
  ASSERT_TRUE(s.wait_for_text("PLEASE ENTER YOUR PASSWORD2:")) << dump();
  EXPECT_FALSE(s.screen().contains("*")) << dump();
  EXPECT_FALSE(s.screen().contains("AGAIN")) << dump();
  s.resize(60, 20);
  ASSERT_TRUE(s.wait_for_text("F10 ends the program.")) << dump();
  s.keys("F10");
  ASSERT_TRUE(s.wait_for_text("EXIT=1")) << dump();
  EXPECT_TRUE(s.wait_for_text("icanon echo")) << dump();
}

// Without a terminal, or one without cursor addressing, it refuses to start.
TEST_F(TerminalE2E, RefusesNoTerminalOrNoCursorAddressing) {
  TmuxSession& s = start("screen", 80, 25, "C.UTF-8",
                         "TERM=dumb " + std::string(QMPROG_PATH) + " --sim pager.sim 2>err; echo EXIT=$?; sleep 60");
  ASSERT_TRUE(s.wait_for_text("EXIT=3")) << dump();
  EXPECT_EQ(s.screen().row(1).substr(0, 6), "EXIT=3") << "nothing drawn before it" << dump();
  std::ifstream err(folder_.path / "err");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(err), {}),
            "qmprog: TERM=dumb cannot place the cursor; qmprog needs a terminal that can (cup in terminfo)\n");

  int status = -1;
  const std::string out = run(std::string(QMPROG_PATH) + " --sim pager.sim </dev/null 2>&1", &status);
  EXPECT_EQ(status, 3);
  EXPECT_EQ(out, "qmprog: standard input and output must both be a terminal\n");
}

TEST_F(TerminalE2E, CLocaleFramesAreLineDrawingAByteIsOneKey) {
  TmuxSession& s = login("screen", 25, "C");
  const Screen scr = settled();
  EXPECT_EQ(scr.row(3), "┌" + repeated("─", 78) + "┐");
  EXPECT_EQ(scr.row(24), "└" + repeated("─", 78) + "┘");
  EXPECT_EQ(scr.text(1, 4, 1), "│");
  EXPECT_EQ(scr.text(6, 1, 1), "↑");  // character 30, the up arrow
  EXPECT_EQ(scr.text(3, 2, 7), "←  ↓  →");
  EXPECT_EQ(scr.text(3, 4, 18), "Capcode #1 - 30018");
  s.bytes("e9");  // é in Latin-1: a character no item takes
  ASSERT_TRUE(s.wait_for_text(" Error input !")) << dump();
  s.keys("Right");
  EXPECT_TRUE(wait_cursor(24, 4)) << dump();
}

// A resize during a transfer: the complete result, on a whole screen.
TEST_F(TerminalE2E, ResizeMidTransferEndsWithTheWholeResult) {
  TmuxSession& s = login();
  s.keys("Space");
  ASSERT_TRUE(s.wait_for_text("Transfer data to pager now")) << dump();
  s.resize(70, 20);
  ASSERT_TRUE(s.wait_for_text("qmprog needs a terminal of at least 80x24;")) << dump();
  s.resize(80, 25);
  auto marks = [](const Screen& scr) {
    size_t n = 0;
    for (const char* m : {"▌", "█"})
      for (size_t at = scr.row(20).find(m); at != std::string::npos; at = scr.row(20).find(m, at + 1)) ++n;
    return n;
  };
  ASSERT_TRUE(s.wait([&](const Screen& scr) { return scr.contains("Pager Programmer") && marks(scr) > 0; }))
      << dump();
  const size_t shown = marks(s.screen());
  EXPECT_TRUE(s.wait([&](const Screen& scr) { return marks(scr) > shown || scr.contains("complete"); }))
      << "progress marks go on appearing" << dump();
  ASSERT_TRUE(s.wait_for_text("Program data is complete  !", 20s)) << dump();
  const Screen scr = settled();
  EXPECT_EQ(scr.text(20, 1, 15), "QM-360 & QM-350");
  EXPECT_EQ(scr.row(3), "┌" + repeated("─", 78) + "┐");
  EXPECT_EQ(scr.row(24), "└" + repeated("─", 78) + "┘");
  for (int y = 4; y <= 23; ++y) {
    EXPECT_EQ(scr.text(1, y, 1), "│") << y << dump();
    EXPECT_EQ(scr.text(80, y, 1), "│") << y << dump();
  }
  EXPECT_EQ(scr.text(3, 4, 13), "Capcode #1 - ");
}

// A stop signal that the kernel cannot carry out (the station's process
// group has no job-control shell) and the SIGCONT after it.
TEST_F(TerminalE2E, AfterStopAndContinueSignalsTheNextKeyArrives) {
  TmuxSession& s = login();
  s.signal_program(SIGTSTP);
  s.signal_program(SIGCONT);
  ASSERT_TRUE(s.wait_for_text("Capcode #1 - 30018")) << dump();
  s.keys("Right");
  EXPECT_TRUE(wait_cursor(24, 4)) << dump();
}

// Suspended from a job-control shell: the shell gets its terminal back,
// and fg brings the whole screen back with the first key working.
TEST_F(TerminalE2E, SuspendedFromTheShellAndBroughtBackWithFg) {
  TmuxSession& s = start("screen", 80, 25, "C.UTF-8", "env HISTFILE=/dev/null PS1='$ ' bash --norc --noprofile -i");
  ASSERT_TRUE(s.wait_for_text("$")) << dump();
  s.type(std::string(QMPROG_PATH) + " --sim pager.sim");
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for_text("PLEASE ENTER YOUR PASSWORD2:")) << dump();
  s.type("123456");
  ASSERT_TRUE(wait_cursor(16, 4)) << dump();
  s.signal_program(SIGTSTP);
  ASSERT_TRUE(s.wait_for_text("Stopped")) << dump();
  EXPECT_FALSE(s.screen().contains("Capcode #1")) << dump();
  s.type("fg");
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for_text("Capcode #1 - 30018")) << dump();
  ASSERT_TRUE(wait_cursor(16, 4)) << dump();
  EXPECT_EQ(settled().row(24), "└" + repeated("─", 78) + "┘");
  s.keys("Right");
  EXPECT_TRUE(wait_cursor(24, 4)) << dump();
}

// A stray 8-bit byte before the password, Home in xterm's form, ESC 3 for
// F3 and F3 in the vt220 form.
TEST_F(TerminalE2E, KeysInTheFormsTerminalsSendThem) {
  TmuxSession& s = start("xterm-256color");
  ASSERT_TRUE(s.wait_for_text("PLEASE ENTER YOUR PASSWORD2:")) << dump();
  s.bytes("b0");
  s.type("123456");
  ASSERT_TRUE(wait_cursor(16, 4)) << "the stray byte held no key back" << dump();
  s.keys("Home");
  ASSERT_TRUE(s.wait_for_text(" Error input !")) << dump();
  ASSERT_TRUE(s.wait([](const Screen& scr) { return !scr.contains(" Error input !"); })) << dump();
  s.bytes("1b 33");  // ESC 3
  ASSERT_TRUE(s.wait_for_text("Read data is complete   !", 20s)) << dump();
  s.keys("Enter");
  ASSERT_TRUE(s.wait([](const Screen& scr) { return !scr.contains("Read data is complete"); })) << dump();
  s.bytes("1b 5b 31 33 7e");  // ESC [ 13 ~
  EXPECT_TRUE(s.wait_for_text("Read data is complete   !", 20s)) << dump();
}

// With SIGHUP ignored (nohup) a lost terminal still ends the station,
// through its exit path and with status 1, instead of leaving it spinning.
TEST_F(TerminalE2E, AHungUpTerminalEndsTheStation) {
  TmuxSession& s = start("screen", 80, 25, "C.UTF-8",
                         "trap '' HUP; " + std::string(QMPROG_PATH) + " --sim pager.sim; echo $? >status");
  ASSERT_TRUE(s.wait_for_text("PLEASE ENTER YOUR PASSWORD2:")) << dump();
  s.hang_up();
  const auto status_file = folder_.path / "status";
  const auto end = std::chrono::steady_clock::now() + 10s;
  std::string status;
  while (status.empty() && std::chrono::steady_clock::now() < end) {
    std::ifstream in(status_file);
    std::getline(in, status);
    if (status.empty()) std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(status, "1");
}

TEST_F(TerminalE2E, TheWindowTitleNamesThePortUntilTheEnd) {
  TmuxSession& s = login();
  EXPECT_TRUE(s.wait([&](const Screen&) { return s.pane_title() == "qmprog: sim:pager.sim"; }))
      << s.pane_title();
  s.keys("F10");
  ASSERT_TRUE(s.wait_for_text("EXIT=1")) << dump();
  EXPECT_EQ(s.pane_title().find("qmprog"), std::string::npos) << s.pane_title();
}

}  // namespace
}  // namespace qm::e2e
