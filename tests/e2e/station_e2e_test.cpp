// SPDX-License-Identifier: GPL-2.0-or-later
// The real qmprog in a real terminal (tmux), against the simulated pager.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "e2e/tmux_session.h"
#include "support/temp_dir.h"

namespace qm::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A folder with an agent file, and the station started in it.
class StationE2E : public TmuxTest {
 protected:
  void SetUp() override {
    TmuxTest::SetUp();
    write_agent(0x12, 0x34, 0x56);
  }
  void TearDown() override { session_.reset(); }

  void write_agent(uint8_t a, uint8_t b, uint8_t c) { write_agent_file(dir_.string(), a, b, c); }

  // The station, followed by a line with its exit status and the terminal
  // modes, so that a test can see the terminal was given back in order.
  TmuxSession& start(const std::string& term = "screen") {
    std::string cmd = std::string(QMPROG_PATH) + " " + options_ + "; echo EXIT=$?; stty -a | tr -s ' ;' '\\n\\n' | "
                      "grep -xE -- '-?(icanon|echo)' | tr '\\n' ' '; sleep 60";
    session_ = std::make_unique<TmuxSession>(cmd, dir_.string(), term);
    EXPECT_TRUE(session_->wait_for_text("PLEASE ENTER YOUR PASSWORD2:")) << dump();
    return *session_;
  }

  TmuxSession& login(const std::string& password = "123456", const std::string& term = "screen") {
    TmuxSession& s = start(term);
    s.type(password);
    EXPECT_TRUE(s.wait_for_text("Capcode #1 - ")) << dump();
    return s;
  }

  std::string dump() const { return session_ ? "\n" + session_->screen().text() : ""; }

  bool wait_cursor(int x, int y) {
    return session_->wait([&](const Screen& s) { return s.cursor_x == x && s.cursor_y == y; });
  }

  test::TempDir folder_;
  const fs::path& dir_ = folder_.path;
  std::unique_ptr<TmuxSession> session_;
  std::string options_ = "--sim pager.sim";  // the station's command line
};

// 100 KB pasted into an input field: the keys beyond the 15 the key buffer
// holds are dropped, so the beeps are over within seconds and F10 ends it.
TEST_F(StationE2E, AHugePasteIntoAFieldIsOverWithinSeconds) {
  TmuxSession& s = login();
  ASSERT_TRUE(wait_cursor(16, 4)) << dump();
  s.keys("Enter");  // capcode 1's entry
  const fs::path paste = dir_ / "paste.txt";
  std::ofstream(paste) << std::string(100'000, 'x');
  s.paste(paste.string());
  const auto pasted = std::chrono::steady_clock::now();
  // Keys that find the buffer still full are dropped too: send the way out
  // (end the entry, dismiss its range error, F10) until it is taken.
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() - pasted < 90s) {
    s.keys("Enter");
    s.keys("Enter");
    s.keys("F10");
    ended = s.wait_for_text("EXIT=1", 2s);
  }
  EXPECT_TRUE(ended) << dump();
  EXPECT_LT(std::chrono::steady_clock::now() - pasted, 45s) << "15 error beeps take 10.5 s";
}

TEST_F(StationE2E, LoginShowsTheMainScreenInItsColours) {
  TmuxSession& s = login();
  ASSERT_TRUE(wait_cursor(16, 4)) << dump();
  Screen scr = s.screen();
  EXPECT_EQ(scr.row(1), "     ▲             QM-360 & QM-350  Pager Programmer ( RUSSIA ) VER1.3B         ");
  EXPECT_EQ(scr.text(1, 4, 43), "│ Capcode #1 - 30018   ON  AAAA  PPPP    Ca");
  EXPECT_EQ(scr.text(3, 11, 31), "Pass Word1             - 124719");
  EXPECT_EQ(scr.row(24), "└" + [] { std::string r; for (int i = 0; i < 78; ++i) r += "─"; return r; }() + "┘");
  EXPECT_EQ(scr.attr(20, 1), 0x12);  // title
  EXPECT_EQ(scr.attr(3, 4), 0x1E);   // label
  EXPECT_EQ(scr.attr(16, 4), 0x1F);  // value
  EXPECT_EQ(scr.attr(55, 5), 0x1F);
  EXPECT_EQ(scr.attr(68, 5), 0x1F);  // capcode 4 display: first letter plain,
  EXPECT_EQ(scr.attr(69, 5), 0x1E);  // the other three yellow on blue
  EXPECT_EQ(scr.attr(9, 18), 0x0E);  // help text
  EXPECT_EQ(scr.text(9, 18, 36), "     [ 1st Capcode(address) input  ]");
}

// Bright colours where the terminal has 16, bold where it has 8.
TEST_F(StationE2E, ColourRolesInSixteenAndEightColourTerminals) {
  for (const char* term : {"xterm-256color", "screen", "linux"}) {
    const bool sixteen = std::string(term) == "xterm-256color";
    TmuxSession& s = login("123456", term);
    ASSERT_TRUE(wait_cursor(16, 4)) << term << dump();
    s.type("x");  // no item takes it: the error line
    ASSERT_TRUE(s.wait_for_text(" Error input !")) << term << dump();
    Screen scr = s.screen();
    struct Role {
      int x, y, attr;
      bool bright;
    };
    for (Role r : {Role{20, 1, 0x12, false}, {3, 4, 0x1E, true}, {16, 4, 0x1F, true}, {20, 22, 0x8E, true}}) {
      EXPECT_EQ(scr.attr(r.x, r.y), r.attr) << term << " at " << r.x << "," << r.y;
      EXPECT_EQ(scr.rows[r.y - 1][r.x - 1].bold, r.bright && !sixteen) << term << " at " << r.x << "," << r.y;
    }
    session_.reset();
  }
}

// A key sequence the terminal library does not know must not type its
// characters into a field.
TEST_F(StationE2E, AnUnknownKeySequenceTypesNothing) {
  TmuxSession& s = login();
  ASSERT_TRUE(wait_cursor(16, 4)) << dump();
  s.keys("Enter");
  ASSERT_TRUE(wait_cursor(16, 4)) << dump();
  s.bytes("1b 5b 31 3b 39 39 7e");  // ESC [ 1 ; 9 9 ~
  s.type("1234568");
  EXPECT_TRUE(s.wait_for_text("Capcode #1 - 1234568 ON")) << dump();
}

TEST_F(StationE2E, WrongThenRightPasswordLogsIn) {
  TmuxSession& s = start();
  s.type("000000");
  ASSERT_TRUE(s.wait_for_text("PLEASE AGAIN ENTER YOUR PASSWORD2:")) << dump();
  EXPECT_TRUE(s.screen().contains(" IS WRONG PASSWORD ."));
  EXPECT_FALSE(s.screen().contains("000000"));
  s.type("123456");
  EXPECT_TRUE(s.wait_for_text("Capcode #1 - 30018")) << dump();
}

// And leaves the terminal usable.
TEST_F(StationE2E, WrongPasswordTwiceEndsWithStatusOne) {
  TmuxSession& s = start();
  s.type("000000");
  ASSERT_TRUE(s.wait_for_text("PLEASE AGAIN ENTER YOUR PASSWORD2:")) << dump();
  s.type("111111");
  ASSERT_TRUE(s.wait_for_text("EXIT=1")) << dump();
  EXPECT_TRUE(s.wait_for_text("icanon echo")) << dump();
}

TEST_F(StationE2E, F10EndsWithStatusOneAndGivesTheTerminalBack) {
  TmuxSession& s = login();
  s.keys("F10");
  ASSERT_TRUE(s.wait_for_text("EXIT=1")) << dump();
  EXPECT_TRUE(s.wait_for_text("icanon echo")) << dump();
}

TEST_F(StationE2E, NavigationAndAnEditOfEachKind) {
  TmuxSession& s = login();
  ASSERT_TRUE(wait_cursor(16, 4));
  // Capcode entry: seven digits end the field by themselves.
  s.keys("Enter");
  s.type("1234568");
  ASSERT_TRUE(s.wait_for_text("Capcode #1 - 1234568 ON")) << dump();
  // Enable toggle on the item to the right.
  s.keys("Right");
  ASSERT_TRUE(wait_cursor(24, 4)) << dump();
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for_text("Capcode #1 - 1234568 OFF")) << dump();
  // Display-mode picker.
  s.keys("Right Enter");
  s.type("nipa");
  ASSERT_TRUE(s.wait_for_text("OFF NIPA  PPPP")) << dump();
  // A stepper: Up from row 0 wraps to the password code on row 7, Up again to row 6.
  s.keys("Left Left Up");
  ASSERT_TRUE(wait_cursor(28, 11)) << dump();
  s.keys("Enter");
  s.type("12");
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for_text("Pass Word1             - 120012")) << dump();
  s.keys("Up Up Up Up Enter");  // row 3: out of service area
  ASSERT_TRUE(s.wait_for_text("Out Of Service Area    - DISABLE")) << dump();
}

TEST_F(StationE2E, SpaceProgramsThePagerAndStepsCapcodeOne) {
  TmuxSession& s = login();
  s.keys("F1");
  ASSERT_TRUE(s.wait_for_text("Capcode#1 Increase:ON")) << dump();
  s.keys("Space");
  ASSERT_TRUE(s.wait_for_text("Program data is complete  !", 20s)) << dump();
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for_text("Capcode #1 - 30019")) << dump();
  // The pager now holds what was programmed: verify agrees with capcode 1 set back.
  s.keys("Enter");
  s.type("0030018");
  ASSERT_TRUE(s.wait_for_text("Capcode #1 - 30018 ")) << dump();
  s.keys("F9");
  EXPECT_TRUE(s.wait_for_text("Verify  data is right !", 20s)) << dump();
}

// The read refuses another agent's pager; programming overwrites it.
TEST_F(StationE2E, AnotherAgentsPagerIsRefusedThenOverwritten) {
  TmuxSession& s = login();
  s.keys("F9");  // a factory-fresh pager carries agent code 0, the image this agent's
  ASSERT_TRUE(s.wait_for_text("Verify  data is error    !", 20s)) << dump();
  s.keys("Enter");
  s.keys("F3");
  ASSERT_TRUE(s.wait_for_text("Read data is complete   !", 20s)) << dump();
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for_text("Pass Word1             - 004719")) << dump();
  s.keys("F9");
  ASSERT_TRUE(s.wait_for_text("Verify  data is right !", 20s)) << dump();
  s.keys("Enter F10");
  ASSERT_TRUE(s.wait_for_text("EXIT=1")) << dump();

  // Program it as agent 0x12, then log in as agent 0xAB and read it.
  session_.reset();
  TmuxSession& again = login();
  again.keys("Space");
  ASSERT_TRUE(again.wait_for_text("Program data is complete  !", 20s)) << dump();
  again.keys("Enter F10");
  ASSERT_TRUE(again.wait_for_text("EXIT=1")) << dump();
  session_.reset();
  write_agent(0xAB, 0xCD, 0xEF);
  TmuxSession& other = login("abcdef");
  other.keys("F3");
  ASSERT_TRUE(other.wait_for_text("AGENT'S PASS WORDS ERROR   !", 20s)) << dump();
  // Programming overwrites whatever pager is in the cradle, then it reads as ours.
  other.keys("Enter Space");
  ASSERT_TRUE(other.wait_for_text("Program data is complete  !", 20s)) << dump();
  other.keys("Enter F3");
  EXPECT_TRUE(other.wait_for_text("Read data is complete   !", 20s)) << dump();
}

// An empty cradle on demand: the station's own messages, the trace of a
// cradle nobody answers in, and the pager file as it was.
TEST_F(StationE2E, FaultEmptyCradle) {
  std::string memory(48, '\0');
  for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<char>(i * 5 + 1);
  std::ofstream(dir_ / "pager.sim", std::ios::binary) << memory;
  options_ = "--sim pager.sim --fault empty --trace bus.txt --no-log";
  TmuxSession& s = login();
  s.keys("F3");
  ASSERT_TRUE(s.wait_for_text("Pager is not in proper position  !", 20s)) << dump();
  s.keys("Enter Space");
  ASSERT_TRUE(s.wait_for_text("Program data is failure  !", 20s)) << dump();
  s.keys("Enter F10");
  ASSERT_TRUE(s.wait_for_text("EXIT=1")) << dump();

  std::ifstream pager(dir_ / "pager.sim", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(pager), {}), memory);
  std::ifstream trace_file(dir_ / "bus.txt");
  std::string trace(std::istreambuf_iterator<char>(trace_file), {});
  EXPECT_NE(trace.find("== transaction 1 on sim:pager.sim"), std::string::npos) << trace;
  EXPECT_NE(trace.find("no pager answered"), std::string::npos) << trace;
}

TEST_F(StationE2E, SaveThenLoadRoundTrip) {
  TmuxSession& s = login();
  s.keys("Enter");
  s.type("0000008");
  ASSERT_TRUE(s.wait_for_text("Capcode #1 - 8 ")) << dump();
  s.keys("F4");
  ASSERT_TRUE(s.wait_for_text("Please enter write file name :")) << dump();
  s.type("batch1");
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for_text("Write file complete  !", 10s)) << dump();
  s.keys("Enter");
  EXPECT_EQ(fs::file_size(dir_ / "batch1"), 128u);
  s.keys("Enter");
  s.type("0000009");
  ASSERT_TRUE(s.wait_for_text("Capcode #1 - 9 ")) << dump();
  s.keys("F5");
  ASSERT_TRUE(s.wait_for_text("Please enter read  file name :")) << dump();
  s.type("batch1");
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for_text("Read from file is complete  !", 10s)) << dump();
  s.keys("Enter");
  EXPECT_TRUE(s.wait_for_text("Capcode #1 - 8 ")) << dump();
}

TEST_F(StationE2E, ATooSmallTerminalIsToldGrowingItRedraws) {
  TmuxSession& s = login();
  s.resize(70, 20);
  ASSERT_TRUE(s.wait_for_text("80x24")) << dump();
  s.resize(80, 25);
  ASSERT_TRUE(s.wait_for_text("Capcode #1 - 30018")) << dump();
  EXPECT_TRUE(wait_cursor(16, 4)) << dump();
  s.keys("Down");
  EXPECT_TRUE(wait_cursor(16, 5)) << dump();
}

TEST_F(StationE2E, SignalsRestoreTheTerminal) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT}) {
    TmuxSession& s = login();
    ASSERT_TRUE(wait_cursor(16, 4));
    s.signal_program(sig);
    ASSERT_TRUE(s.wait_for_text("EXIT=")) << sig << dump();
    EXPECT_TRUE(s.wait_for_text("icanon echo")) << sig << dump();
    session_.reset();
  }
}

}  // namespace
}  // namespace qm::e2e

namespace qm::e2e {
namespace {

TEST(Options, HelpSaysHowThePortIsFoundAndHowToSimulate) {
  int status = -1;
  std::string help = run(std::string(QMPROG_PATH) + " --help 2>&1", &status);
  EXPECT_EQ(status, 0);
  for (const char* s : {"--port", "/dev/parport0", "--sim", "group", "lp", "QM300P2.DAT"})
    EXPECT_NE(help.find(s), std::string::npos) << s << "\n" << help;
}

TEST(Options, AnUnknownOptionGetsTheUsageAndStatusTwo) {
  int status = -1;
  std::string out = run(std::string(QMPROG_PATH) + " --bogus 2>&1", &status);
  EXPECT_EQ(status, 2);
  EXPECT_NE(out.find("usage: qmprog"), std::string::npos) << out;
  run(std::string(QMPROG_PATH) + " --sim 2>&1", &status);
  EXPECT_EQ(status, 2);
}

using Demo = TmuxTest;

TEST_F(Demo, TheReadmeRunCommandReachesTheLogin) {
  test::TempDir dir;
  TmuxSession s("QM_DEMO_DIR=" + dir.path.string() + " scripts/demo.sh", QM_SOURCE_DIR);
  ASSERT_TRUE(s.wait_for_text("password is 123456", std::chrono::seconds(120)));
  s.keys("Enter");
  ASSERT_TRUE(s.wait_for_text("PLEASE ENTER YOUR PASSWORD2:"));
  s.type("123456");
  EXPECT_TRUE(s.wait_for_text("Capcode #1 - 30018"));
}

}  // namespace
}  // namespace qm::e2e
