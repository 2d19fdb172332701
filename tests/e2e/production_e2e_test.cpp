// SPDX-License-Identifier: GPL-2.0-or-later
// qmprog program in a real terminal: the password asked without echo, one
// line per cradle kept up to date under way and a summary line under them,
// and a signal that lets the pagers under way finish their records.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "e2e/tmux_session.h"
#include "support/temp_dir.h"

namespace qm::e2e {
namespace {

using namespace std::chrono_literals;

class ProductionE2E : public TmuxTest {
 protected:
  void SetUp() override {
    TmuxTest::SetUp();
    if (IsSkipped()) return;
    dir_ = folder_.path.string();
    write_agent_file(dir_);
    std::ofstream(folder_.path / "pw") << "123456\n";
    std::filesystem::permissions(folder_.path / "pw", std::filesystem::perms::owner_read);
    // A configuration as F4 saves it, from a factory-fresh pager.
    std::ofstream(folder_.path / "fresh.sim");
    int status = -1;
    run("cd '" + dir_ + "' && '" QMPROG_PATH "' read -s fresh.sim -o batch.cfg --password-file pw --no-log", &status);
    ASSERT_EQ(status, 0);
  }

  std::string dump() const { return session_ ? "\n" + session_->screen().text() : ""; }

  test::TempDir folder_;
  std::string dir_;
  std::unique_ptr<TmuxSession> session_;
};

TEST_F(ProductionE2E, FourCradlesShowALineEachAndASummaryLine) {
  for (int i = 1; i <= 4; ++i) std::ofstream(folder_.path / ("c" + std::to_string(i) + ".sim"));
  session_ = std::make_unique<TmuxSession>(
      "'" QMPROG_PATH "' program batch.cfg -s c1.sim -s c2.sim -s c3.sim -s c4.sim --step 1 --once --quiet; "
      "echo status=$?; sleep 60",
      dir_);
  ASSERT_TRUE(session_->wait_for_text("Agent password:")) << dump();
  session_->type("123456");
  session_->keys("Enter");
  ASSERT_TRUE(session_->wait_for_text("writing      [")) << dump();
  Screen under_way = session_->screen();
  EXPECT_FALSE(under_way.contains("123456")) << "the password was echoed" << dump();
  for (int i = 1; i <= 4; ++i) EXPECT_TRUE(under_way.contains("sim:c" + std::to_string(i) + ".sim  ")) << dump();
  EXPECT_TRUE(under_way.contains("pagers per hour")) << dump();
  ASSERT_TRUE(session_->wait_for_text("status=0", 40s)) << dump();
  Screen done = session_->screen();
  for (int i = 1; i <= 4; ++i)
    EXPECT_TRUE(done.contains("sim:c" + std::to_string(i) + ".sim  done; last complete: capcode 1 300")) << dump();
  EXPECT_TRUE(done.contains("complete 4, failed 0, ")) << dump();
  // One line per cradle and the summary: no line was added while it ran.
  EXPECT_EQ(count(done.text(), "sim:c"), 4u) << dump();
  EXPECT_EQ(count(contents(folder_.path / "programming-log.csv"), ",program,complete,"), 4u);
}

TEST_F(ProductionE2E, ASignalLetsThePagersUnderWayFinishAndBeRecorded) {
  for (int i = 1; i <= 2; ++i) std::ofstream(folder_.path / ("c" + std::to_string(i) + ".sim"));
  session_ = std::make_unique<TmuxSession>(
      "'" QMPROG_PATH "' program batch.cfg -s c1.sim -s c2.sim --step 1 --password-file pw --quiet; "
      "echo status=$?; sleep 60",
      dir_);
  ASSERT_TRUE(session_->wait_for_text("writing      [#")) << dump();
  session_->signal_program(SIGINT);
  ASSERT_TRUE(session_->wait_for_text("status=130", 30s)) << dump();
  std::string log = contents(folder_.path / "programming-log.csv");
  EXPECT_EQ(count(log, ",program,complete,"), 2u) << log;
  EXPECT_EQ(count(log, "interrupted"), 0u) << log;
  EXPECT_FALSE(std::filesystem::exists(folder_.path / "programming-log.csv.running"));
}

// A terminating signal at the password prompt ends the command there: the
// terminal given back with echo on, the pager not read, nothing written.
// Twice for SIGTERM: a second one used to find the terminal still quiet.
// The real binary's simulated cradles act out --fault; an empty one ends
// a --once run at its --wait.
TEST_F(ProductionE2E, FaultsAreRehearsedAndAnEmptyCradleEndsAtTheWait) {
  std::ofstream(folder_.path / "p.sim");
  int status = -1;
  std::string out =
      run("cd '" + dir_ + "' && '" QMPROG_PATH "' read -s p.sim --fault other-agent=33 --password-file pw 2>&1", &status);
  EXPECT_EQ(status, 1) << out;
  EXPECT_NE(out.find("the pager carries agent code 33, not yours"), std::string::npos) << out;
  out = run("cd '" + dir_ + "' && '" QMPROG_PATH "' read -s p.sim --fault wobbly --password-file pw 2>&1", &status);
  EXPECT_EQ(status, 2) << out;
  EXPECT_NE(out.find("unknown fault 'wobbly'"), std::string::npos) << out;
  out = run("cd '" + dir_ + "' && '" QMPROG_PATH
            "' program batch.cfg -s none.sim --once --wait 1 --password-file pw --no-log 2>&1",
            &status);
  EXPECT_EQ(status, 4) << out;
  EXPECT_NE(out.find("qmprog: sim:none.sim: no pager was put in within 1 s"), std::string::npos) << out;
}

TEST_F(ProductionE2E, ASignalAtThePasswordPromptEndsTheCommandWithEchoOn) {
  struct Case {
    int sig;
    int times;
  };
  for (Case c : {Case{SIGTERM, 1}, Case{SIGTERM, 2}, Case{SIGINT, 1}, Case{SIGHUP, 1}}) {
    SCOPED_TRACE(std::to_string(c.sig) + " x" + std::to_string(c.times));
    std::filesystem::remove(folder_.path / "programming-log.csv");
    std::ofstream(folder_.path / "p.sim");
    session_ = std::make_unique<TmuxSession>(
        "'" QMPROG_PATH "' read -s p.sim -o read.cfg; echo status=$?; stty -a | tr ' ' '\\n' | grep -x -e echo -e -echo; "
        "sleep 60",
        dir_);
    ASSERT_TRUE(session_->wait_for_text("Agent password:")) << dump();
    for (int i = 0; i < c.times; ++i) session_->signal_program(c.sig);
    ASSERT_TRUE(session_->wait_for_text("status=" + std::to_string(128 + c.sig))) << dump();
    // Each row with its trailing blanks cut, so that stty's word stands alone.
    std::string rows = "\n";
    std::istringstream screen(session_->screen().text());
    for (std::string line; std::getline(screen, line);) rows += line.erase(line.find_last_not_of(' ') + 1) + "\n";
    EXPECT_EQ(count(rows, "\necho\n"), 1u) << dump();
    EXPECT_EQ(count(rows, "\n-echo\n"), 0u) << dump();
    EXPECT_FALSE(std::filesystem::exists(folder_.path / "read.cfg"));
    EXPECT_FALSE(std::filesystem::exists(folder_.path / "programming-log.csv"));
    EXPECT_EQ(std::filesystem::file_size(folder_.path / "p.sim"), 0u);
  }
}

}  // namespace
}  // namespace qm::e2e
