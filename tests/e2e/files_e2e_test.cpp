// SPDX-License-Identifier: GPL-2.0-or-later
// The real qmprog and its files: the agent file, the simulated pager's file
// shared by two stations, and the signals that must not leave the terminal raw.

#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "e2e/tmux_session.h"
#include "support/temp_dir.h"

namespace qm::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Runs the real program in a tmux session inside a temporary folder and judges it from outside, by
// its screen, its files and what the shell prints once it has ended. The agent file must be
// written before logged_in, which goes through start, types the password and waits for the main
// screen. The program runs as a process of its own, so a test waits for a text or cursor position
// before it sends keys that depend on it.
class FilesE2E : public TmuxTest {
 protected:
  void write_agent() { write_agent_file(dir_.string()); }

  // A station on pager.sim; when it ends, its status, its standard error
  // (kept in a file of its own) and whether the terminal is back in order.
  std::unique_ptr<TmuxSession> start(const std::string& err_file = "err.txt") {
    // The shell goes on after the program: it prints the exit status, then the icanon and echo
    // settings from stty. A terminal in order gives "icanon echo"; a raw one has a minus before
    // each and does not match that text. The sleep keeps the session open so that the screen can
    // be read.
    std::string cmd = std::string(QMPROG_PATH) + " --sim pager.sim 2>" + err_file +
                      "; echo EXIT=$?; stty -a | tr -s ' ;' '\\n\\n' | grep -xE -- '-?(icanon|echo)' | "
                      "tr '\\n' ' '; sleep 60";
    auto s = std::make_unique<TmuxSession>(cmd, dir_.string());
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value.
    EXPECT_TRUE(s->wait_for_text("PLEASE ENTER YOUR PASSWORD2:")) << dump(*s);
    return s;
  }

  std::unique_ptr<TmuxSession> logged_in(const std::string& err_file = "err.txt") {
    auto s = start(err_file);
    s->type("123456");
    // The cursor's place shows that the station has drawn the main screen and is waiting at its
    // first item.
    EXPECT_TRUE(s->wait([](const Screen& scr) { return scr.cursor_x == 16 && scr.cursor_y == 4; })) << dump(*s);
    return s;
  }

  std::string file(const std::string& name) const {
    // A file that does not exist reads as empty text.
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  static std::string dump(const TmuxSession& s) {
    std::string out = "\n";
    Screen scr = s.screen();
    for (size_t y = 1; y <= scr.rows.size(); ++y) out += scr.row(static_cast<int>(y)) + "\n";
    return out;
  }

  test::TempDir folder_;
  // Refers into folder_, which must therefore be declared before it.
  const fs::path& dir_ = folder_.path;
};

TEST_F(FilesE2E, SignalsThatEndTheStationGiveTheTerminalBack) {
  write_agent();
  for (int sig : {SIGUSR1, SIGPIPE}) {
    auto s = logged_in();
    s->signal_program(sig);
    // A shell reports a death by signal as 128 plus its number, so SIGPIPE, 13, gives 141. The
    // status shows that the program still ended by the signal and did not turn it into an ordinary
    // exit.
    ASSERT_TRUE(s->wait_for_text("EXIT=" + std::to_string(128 + sig))) << sig << dump(*s);
    EXPECT_TRUE(s->wait_for_text("icanon echo")) << sig << dump(*s);
  }
}

TEST_F(FilesE2E, ASecondStationOnOnePagerFileIsToldItIsInUse) {
  write_agent();
  // The stations share a folder, so each gets its own error file.
  auto first = logged_in("first.txt");
  first->keys("Space");
  ASSERT_TRUE(first->wait_for_text("Program data is complete  !", 20s)) << dump(*first);
  first->keys("Enter");
  // Kept from before the second station starts, to show later that its refused run changed
  // nothing.
  std::string programmed = file("pager.sim");
  ASSERT_EQ(programmed.size(), 48u);

  auto second = logged_in("second.txt");
  second->keys("Space");
  ASSERT_TRUE(second->wait_for_text("Cannot use the printer port  !")) << dump(*second);
  EXPECT_TRUE(second->screen().contains("pager.sim")) << dump(*second);
  EXPECT_TRUE(second->screen().contains("in use by another station")) << dump(*second);
  EXPECT_EQ(file("pager.sim"), programmed);

  // The first station still has the use of the file, and the pager's data still matches its own.
  first->keys("F9");
  EXPECT_TRUE(first->wait_for_text("Verify  data is right !", 20s)) << dump(*first);
}

// F4 onto the files the station keeps (here before the pager's is made) is
// refused: no configuration takes the simulated pager's place.
TEST_F(FilesE2E, SavingOntoAReservedFileIsRefused) {
  write_agent();
  auto s = logged_in();
  // The second spelling shows that letter case does not get round the refusal.
  for (std::string name : {"pager.sim", "PAGER.SIM"}) {
    s->keys("F4");
    ASSERT_TRUE(s->wait_for_text("Please enter write file name :")) << dump(*s);
    s->type(name);
    s->keys("Enter");
    ASSERT_TRUE(s->wait_for_text("Write file is failure  !")) << dump(*s);
    EXPECT_TRUE(s->screen().contains("this is the simulated pager's file")) << dump(*s);
    s->keys("Enter");
    // Waits until the message is gone, or the next round could take the old one for its own.
    ASSERT_TRUE(s->wait([](const Screen& scr) { return !scr.contains("Write file is failure  !"); })) << dump(*s);
  }
  EXPECT_FALSE(fs::exists(dir_ / "pager.sim"));
  EXPECT_FALSE(fs::exists(dir_ / "PAGER.SIM"));
}

TEST_F(FilesE2E, AMissingAgentFileIsToldOnTheScreenAndAfterIt) {
  auto s = start();
  s->type("123456");
  ASSERT_TRUE(s->wait_for_text("QM300P2.DAT CANNOT BE READ: No such file or directory")) << dump(*s);
  EXPECT_TRUE(s->screen().contains("Press any  key  to continue ...")) << dump(*s);
  s->keys("Enter");
  ASSERT_TRUE(s->wait_for_text("EXIT=1")) << dump(*s);
  EXPECT_TRUE(s->wait_for_text("icanon echo")) << dump(*s);
  // The whole error output is compared, so any further line would fail. The temporary path may
  // lead through symbolic links, and canonical gives the resolved folder that the message names.
  EXPECT_EQ(file("err.txt"), "qmprog: QM300P2.DAT cannot be read in " + fs::canonical(dir_).string() +
                                 ": No such file or directory (start qmprog in the folder that holds the agent file)\n");
}

}  // namespace
}  // namespace qm::e2e
