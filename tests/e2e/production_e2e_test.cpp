// SPDX-License-Identifier: GPL-2.0-or-later
// qmprog program in a real terminal: the password asked without echo, one
// line per cradle kept up to date under way and a summary line under them,
// and a signal that lets the pagers under way finish their records.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/desk_folder.h"
#include "e2e/tmux_session.h"
#include "support/temp_dir.h"

namespace qm::e2e {
namespace {

using namespace std::chrono_literals;

class ProductionE2E : public DeskFolderTest {
 protected:
  std::string dump() const { return session_ ? "\n" + session_->screen().text() : ""; }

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

// The screen's rows with their trailing blanks cut, the blank rows at the end left off.
std::vector<std::string> trimmed_rows(const Screen& screen) {
  std::vector<std::string> rows;
  std::istringstream text(screen.text());
  for (std::string line; std::getline(text, line);) rows.push_back(line.erase(line.find_last_not_of(' ') + 1));
  while (!rows.empty() && rows.back().empty()) rows.pop_back();
  return rows;
}

// Each cradle's line once, under the failed one what to do with its
// capcodes, and no row that the terminal had to wrap.
void expect_failure_shown(const Screen& screen, int cols, const std::string& dump) {
  SCOPED_TRACE(std::to_string(cols) + " columns");
  auto rows = trimmed_rows(screen);
  size_t at = 0;
  while (at < rows.size() && !rows[at].starts_with("sim:sub/c1.sim  ")) ++at;
  ASSERT_LT(at + 1, rows.size()) << dump;
  EXPECT_EQ(count(screen.text(), "sim:sub/c1.sim  "), 1u) << dump;
  EXPECT_EQ(count(screen.text(), "sim:c2.sim  "), 1u) << dump;
  // Which of the first two pairs the cradle had depends on which cradle took first.
  EXPECT_TRUE(rows[at + 1].starts_with("    capcode 1 3001") && rows[at + 1].find(", capcode 2 900000: ") == 19)
      << dump;
  std::string advice;
  for (size_t i = at + 1; i < rows.size() && rows[i].starts_with("    "); ++i) advice += rows[i].substr(3);
  EXPECT_NE(advice.find("put the pager in again to program it again"), std::string::npos) << dump;
  for (size_t i = at; i < rows.size(); ++i) EXPECT_LT(rows[i].size(), static_cast<size_t>(cols)) << rows[i] << dump;
}

// Two cradles, the first in a folder that goes while its pager is written:
// the pager is taken out mid-write, and its run fails there.
class FailedCradleE2E : public ProductionE2E {
 protected:
  void start(int cols) {
    std::filesystem::create_directory(folder_.path / "sub");
    std::ofstream(folder_.path / "sub" / "c1.sim");
    std::ofstream(folder_.path / "c2.sim");
    session_ = std::make_unique<TmuxSession>(
        "'" QMPROG_PATH "' program batch.cfg -s sub/c1.sim -s c2.sim --step 1 --batch ORDER-40 --password-file pw "
        "--quiet; echo status=$?; sleep 60",
        dir_, "screen", cols);
    ASSERT_TRUE(session_->wait_for_text("sim:sub/c1.sim  writing      [#")) << dump();
    std::filesystem::remove_all(folder_.path / "sub");
    ASSERT_TRUE(session_->wait_for_text("put the pager in again", 20s)) << dump();
  }
};

TEST_F(FailedCradleE2E, At80ColumnsTheFailureSaysWhatToDoAndTheEndHowToGoOn) {
  start(80);
  Screen failed = session_->screen();
  expect_failure_shown(failed, 80, dump());
  session_->signal_program(SIGINT);
  ASSERT_TRUE(session_->wait_for_text("status=130", 30s)) << dump();
  Screen end = session_->screen();
  EXPECT_TRUE(end.contains("qmprog: sim:sub/c1.sim failed with capcode 1 3001")) << dump();
  EXPECT_TRUE(end.contains("qmprog: next: capcode 1 ")) << dump();
  std::string text;
  for (const std::string& r : trimmed_rows(end)) text += r;  // the command's rows run on
  EXPECT_NE(text.find("qmprog: to go on: qmprog program batch.cfg -s sub/c1.sim -s c2.sim --step 1 --batch ORDER-40 "
                      "--continue --password-file pw --quiet"),
            std::string::npos)
      << dump();
  EXPECT_EQ(count(contents(folder_.path / "programming-log.csv"), ",program,failure,"), 1u);
}

// Drawn again at each resize: narrowed, widened, and below 60 columns one
// line per event instead.
TEST_F(FailedCradleE2E, At100ColumnsAndAfterAResizeToSixtyTheLinesAreDrawnAgainInPlace) {
  start(100);
  expect_failure_shown(session_->screen(), 100, dump());
  for (int cols : {60, 100}) {
    session_->resize(cols, 25);
    ASSERT_TRUE(session_->wait([&](const Screen& s) {
      auto rows = trimmed_rows(s);
      bool wide = std::any_of(rows.begin(), rows.end(), [](const std::string& r) { return r.size() > 60; });
      return !rows.empty() && rows.back().starts_with("complete ") && wide == (cols > 60) &&
             std::all_of(rows.begin(), rows.end(), [&](const std::string& r) { return r.size() < static_cast<size_t>(cols); });
    })) << cols << dump();
    expect_failure_shown(session_->screen(), cols, dump());
  }
  ASSERT_TRUE(session_->wait_for_text("sim:c2.sim  complete: capcode 1 3001", 20s)) << dump();
  session_->resize(50, 25);
  std::filesystem::remove(folder_.path / "c2.sim");  // its pager taken out
  ASSERT_TRUE(session_->wait_for_text("sim:c2.sim: waiting for a pager", 20s)) << dump();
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
