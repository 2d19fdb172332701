// SPDX-License-Identifier: GPL-2.0-or-later
// The programming log of the real qmprog: a run is never cut by a hang-up,
// a run killed halfway is on record at the next start, and a file that is
// not a log is never written.

#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <chrono>
#include <filesystem>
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

class LogE2E : public TmuxTest {
 protected:
  void SetUp() override {
    TmuxTest::SetUp();
    if (IsSkipped()) return;
    write_agent_file(folder_.path.string());
  }

  // Logged in on a station run by command.
  TmuxSession& login(const std::string& command) {
    session_ = std::make_unique<TmuxSession>(command, folder_.path.string());
    EXPECT_TRUE(session_->wait_for_text("PLEASE ENTER YOUR PASSWORD2:")) << dump();
    session_->type("123456");
    EXPECT_TRUE(session_->wait_for_text("Capcode #1 - 30018")) << dump();
    return *session_;
  }

  // SPACE, then sig 2 s into the run.
  void signal_during_programming(int sig) {
    session_->keys("Space");
    ASSERT_TRUE(session_->wait_for_text("Transfer data to pager now")) << dump();
    std::this_thread::sleep_for(2s);
    ASSERT_FALSE(session_->screen().contains("Program data is")) << "the run was over before the signal" << dump();
    session_->signal_program(sig);
  }

  std::string log() const { return contents(folder_.path / "programming-log.csv"); }
  std::string dump() const { return session_ ? "\n" + session_->screen().text() : ""; }

  static std::string station() { return std::string(QMPROG_PATH) + " --sim pager.sim --batch PO-17"; }

  test::TempDir folder_;
  std::unique_ptr<TmuxSession> session_;
};

// A hang-up 2 s into SPACE: the run finishes, its record is written, the
// terminal is given back and the station ends of the hang-up.
TEST_F(LogE2E, AHangUpDuringProgrammingFinishesTheRunAndItsRecord) {
  login(station() + "; echo EXIT=$?; stty -a | tr -s ' ;' '\\n\\n' | grep -xE -- '-?(icanon|echo)' | tr '\\n' ' ';"
                    " sleep 60");
  signal_during_programming(SIGHUP);
  ASSERT_TRUE(session_->wait_for_text("EXIT=129", 30s)) << dump();
  EXPECT_TRUE(session_->screen().contains("icanon echo")) << "the terminal given back" << dump();
  EXPECT_FALSE(session_->screen().contains("Program data is")) << "ended before the result's key wait" << dump();
  std::string text = log();
  EXPECT_EQ(count(text, "\r\n"), 2u) << text;
  EXPECT_NE(text.find(",program,complete,sim:pager.sim,12,12,30018,ON,"), std::string::npos) << text;
  EXPECT_NE(text.find(",PO-17\r\n"), std::string::npos) << text;
  EXPECT_FALSE(std::filesystem::exists(folder_.path / "programming-log.csv.running"));
}

// F10 at the size notice during SPACE: the run finishes and writes its
// record, and the station then ends with status 1, before any key queued
// before the window shrank.
TEST_F(LogE2E, FTenAtTheSizeNoticeDuringProgrammingEndsAfterTheRecord) {
  login(station() + "; echo EXIT=$?; sleep 60");
  session_->keys("Space");
  ASSERT_TRUE(session_->wait_for_text("Transfer data to pager now")) << dump();
  session_->keys("F3");  // queued behind the run: must never read the pager
  session_->resize(60, 20);
  ASSERT_TRUE(session_->wait_for_text("F10")) << dump();
  session_->keys("F10");
  ASSERT_TRUE(session_->wait_for_text("EXIT=1", 30s)) << dump();
  std::string text = log();
  EXPECT_EQ(count(text, "\r\n"), 2u) << "the run's record alone: the queued F3 did not run" << text;
  EXPECT_NE(text.find(",program,complete,sim:pager.sim,12,12,30018,ON,"), std::string::npos) << text;
}

// SIGKILL 2 s into SPACE leaves the pager half written: the next start
// puts the run on record as interrupted and tells the agent.
TEST_F(LogE2E, AKilledRunIsOnRecordAtTheNextStart) {
  login(station() + "; " + station() + "; sleep 60");
  signal_during_programming(SIGKILL);
  ASSERT_TRUE(session_->wait_for_text("PLEASE ENTER YOUR PASSWORD2:", 20s)) << dump();
  session_->type("123456");
  ASSERT_TRUE(session_->wait_for_text("A programming run was interrupted  !")) << dump();
  EXPECT_TRUE(session_->screen().contains("may be half written")) << dump();
  std::string text = log();
  EXPECT_EQ(count(text, "\r\n"), 2u) << text;
  EXPECT_NE(text.find(",program,interrupted,sim:pager.sim,12,,30018,ON,"), std::string::npos) << text;
  EXPECT_NE(text.find(",PO-17\r\n"), std::string::npos) << text;
  session_->keys("Enter");
  ASSERT_TRUE(session_->wait([](const Screen& s) { return !s.contains("interrupted"); })) << dump();
}

// On a small file system that is full: each record waits whole and is
// said, a freed disk gets them all in order, and those still waiting at F10
// go to standard error.
TEST_F(LogE2E, OnAFullFileSystemRecordsWaitWholeAndInOrder) {
  if (IsSkipped()) return;
  auto disk = folder_.path / "disk";
  std::filesystem::create_directory(disk);
  int status = -1;
  run("mount -t tmpfs -o size=16k tmpfs '" + disk.string() + "' 2>&1", &status);
  if (status != 0) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  struct Unmount {
    std::string at;
    ~Unmount() { run("umount '" + at + "'"); }
  } unmount{disk.string()};
  auto fill = [&] { run("dd if=/dev/zero of='" + (disk / "fill").string() + "' bs=4k 2>/dev/null"); };
  fill();
  std::string log_path = (disk / "programming-log.csv").string();
  std::string second_log = (disk / "second.csv").string();
  login(std::string(QMPROG_PATH) + " --sim pager.sim --log '" + log_path + "'; " + QMPROG_PATH +
        " --sim pager.sim --log '" + second_log + "'; sleep 60");

  for (const char* waiting : {"1 record waits", "2 records wait"}) {
    session_->keys("Space");
    ASSERT_TRUE(session_->wait_for_text("Program data is complete  !", 20s)) << dump();
    session_->keys("Enter");
    ASSERT_TRUE(session_->wait_for_text("Cannot write the programming log  !")) << dump();
    EXPECT_TRUE(session_->screen().contains(std::string("No space left on device, ") + waiting)) << dump();
    session_->keys("Enter");
    ASSERT_TRUE(session_->wait([](const Screen& s) { return !s.contains("Cannot write"); })) << dump();
  }
  EXPECT_EQ(contents(log_path), "");

  std::filesystem::remove(disk / "fill");
  session_->keys("F9");
  ASSERT_TRUE(session_->wait_for_text("Verify  data is", 20s)) << dump();
  session_->keys("Enter");
  std::string text = contents(log_path);
  ASSERT_EQ(count(text, "\r\n"), 4u) << text;
  EXPECT_EQ(count(text, ",program,complete,"), 2u) << text;
  EXPECT_GT(text.find(",verify,"), text.rfind(",program,")) << "in order";
  EXPECT_EQ(count(text, ","), 4u * 20u) << "21 fields in every row";

  // A second station, on a log that the full disk has no room for.
  session_->keys("F10");
  ASSERT_TRUE(session_->wait_for_text("PLEASE ENTER YOUR PASSWORD2:")) << dump();
  EXPECT_FALSE(session_->screen().contains("records wait")) << dump();
  fill();
  session_->type("123456");
  ASSERT_TRUE(session_->wait_for_text("Capcode #1 - 30018")) << dump();
  session_->keys("Space");
  ASSERT_TRUE(session_->wait_for_text("Program data is complete  !", 20s)) << dump();
  session_->keys("Enter");
  ASSERT_TRUE(session_->wait_for_text("No space left on device, 1 record waits")) << dump();
  session_->keys("Enter");
  ASSERT_TRUE(session_->wait([](const Screen& s) { return !s.contains("Cannot write"); })) << dump();
  session_->keys("F10");
  ASSERT_TRUE(session_->wait_for_text("qmprog: 1 record waits for the programming log")) << dump();
  EXPECT_TRUE(session_->screen().contains(",program,complete,sim:pager.sim,12,12,30018,ON,")) << dump();
  EXPECT_EQ(contents(second_log), "");
}

// A full disk as a small file system of the test's own, filled; skipped
// where no tmpfs can be mounted. Unmounted at the end.
struct FullDisk {
  explicit FullDisk(const std::filesystem::path& at) : path(at) {
    std::filesystem::create_directory(path);
    int status = -1;
    run("mount -t tmpfs -o size=16k tmpfs '" + path.string() + "' 2>&1", &status);
    mounted = status == 0;
    if (mounted) run("dd if=/dev/zero of='" + (path / "fill").string() + "' bs=4k 2>/dev/null");
  }
  ~FullDisk() {
    if (mounted) run("umount '" + path.string() + "'");
  }
  std::filesystem::path path;
  bool mounted = false;
};

// A record waits on a full disk; however the station then ends (F10, the
// window closed, SIGTERM, SIGINT, at the main screen or in an editor), the
// waiting record is printed on standard error, to be added by hand.
TEST_F(LogE2E, EveryEndingPrintsTheRecordsThatWait) {
  if (IsSkipped()) return;
  FullDisk disk(folder_.path / "disk");
  if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
  std::string log_path = (disk.path / "programming-log.csv").string();
  struct Ending {
    const char* name;
    int sig;  // 0: F10; SIGHUP: the pane closed
    bool in_editor;
  };
  for (const Ending& e : {Ending{"F10", 0, false}, Ending{"hang-up", SIGHUP, false}, Ending{"SIGTERM", SIGTERM, false},
                          Ending{"SIGINT", SIGINT, false}, Ending{"hang-up in an editor", SIGHUP, true},
                          Ending{"SIGTERM in an editor", SIGTERM, true}, Ending{"SIGINT in an editor", SIGINT, true}}) {
    SCOPED_TRACE(e.name);
    auto err = folder_.path / "err.txt";
    std::filesystem::remove(err);
    login(std::string(QMPROG_PATH) + " --sim pager.sim --log '" + log_path + "' 2>err.txt; sleep 60");
    session_->keys("F3");
    ASSERT_TRUE(session_->wait_for_text("Read data is complete", 20s)) << dump();
    session_->keys("Enter");
    ASSERT_TRUE(session_->wait_for_text("No space left on device, 1 record waits")) << dump();
    session_->keys("Enter");
    ASSERT_TRUE(session_->wait([](const Screen& s) { return !s.contains("Cannot write"); })) << dump();
    if (e.in_editor) {
      session_->keys("Enter");
      ASSERT_TRUE(session_->wait_for_text("input")) << dump();
    }
    if (e.sig == 0)
      session_->keys("F10");
    else if (e.sig == SIGHUP)
      session_->hang_up();
    else
      session_->signal_program(e.sig);
    std::string text;
    for (int i = 0; i < 100 && text.find("\n") == std::string::npos; ++i) {
      std::this_thread::sleep_for(100ms);
      text = contents(err);
    }
    for (int i = 0; i < 10 && count(text, "\n") < 2; ++i) {
      std::this_thread::sleep_for(100ms);
      text = contents(err);
    }
    EXPECT_NE(text.find("qmprog: 1 record waits for the programming log " + log_path), std::string::npos) << text;
    EXPECT_NE(text.find(",read,complete,sim:pager.sim,12,"), std::string::npos) << text;
    EXPECT_EQ(count(text, ",read,complete,"), 1u) << "printed once" << text;
    session_.reset();
  }
}

// Files that only have a marker's name are nobody's marker: a simulated
// pager's file, a trace and a link to the log are left as they are, said
// nothing of, and never make the start wait.
TEST_F(LogE2E, FilesNamedLikeAMarkerAreLeftAlone) {
  auto marker = folder_.path / "programming-log.csv.running";
  login(std::string(QMPROG_PATH) + " --sim programming-log.csv.running; " + QMPROG_PATH +
        " --sim programming-log.csv.running; sleep 60");
  session_->keys("F3");
  ASSERT_TRUE(session_->wait_for_text("Read data is complete", 20s)) << dump();
  session_->keys("Enter");
  session_->keys("F10");
  ASSERT_TRUE(session_->wait_for_text("PLEASE ENTER YOUR PASSWORD2:", 20s)) << dump();
  session_->type("123456");
  ASSERT_TRUE(session_->wait_for_text("Capcode #1 - 30018")) << dump();
  EXPECT_FALSE(session_->screen().contains("interrupted")) << dump();
  EXPECT_TRUE(std::filesystem::exists(marker)) << "the simulated pager's file";
  EXPECT_EQ(count(log(), ",program,"), 0u) << log();
  session_->keys("F10");
  session_.reset();

  std::filesystem::remove(marker);
  login(std::string(QMPROG_PATH) + " --sim pager.sim --trace programming-log.csv.running; sleep 60");
  EXPECT_FALSE(session_->screen().contains("interrupted")) << dump();
  session_->keys("F10");
  session_.reset();
  EXPECT_TRUE(std::filesystem::exists(marker)) << "the trace";

  std::filesystem::remove(marker);
  std::filesystem::create_hard_link(folder_.path / "programming-log.csv", marker);
  login(station() + "; sleep 60");  // reaches the main screen, no wait on the log's lock
  session_->keys("F3");
  ASSERT_TRUE(session_->wait_for_text("Read data is complete", 20s)) << dump();
  EXPECT_EQ(count(log(), ",read,complete,"), 2u) << log();
}

// A start after a killed run that ends at the login (a wrong password
// twice) leaves the run for the next start, whose agent is told.
TEST_F(LogE2E, TheHalfWrittenNoticeWaitsForALogin) {
  login(station() + "; " + station() + "; echo $? >status.txt; " + station() + "; sleep 60");
  signal_during_programming(SIGKILL);
  ASSERT_TRUE(session_->wait_for_text("PLEASE ENTER YOUR PASSWORD2:", 20s)) << dump();
  session_->type("000000");
  ASSERT_TRUE(session_->wait_for_text("PLEASE AGAIN ENTER YOUR PASSWORD2:")) << dump();
  session_->type("000000");
  auto status = folder_.path / "status.txt";
  for (int i = 0; i < 200 && contents(status).empty(); ++i) std::this_thread::sleep_for(100ms);
  ASSERT_EQ(contents(status), "1\n") << "the refused login" << dump();
  EXPECT_TRUE(std::filesystem::exists(folder_.path / "programming-log.csv.running"));
  ASSERT_TRUE(session_->wait_for_text("PLEASE ENTER YOUR PASSWORD2:", 20s)) << dump();
  session_->type("123456");
  ASSERT_TRUE(session_->wait_for_text("A programming run was interrupted  !")) << dump();
  EXPECT_EQ(count(log(), ",program,interrupted,"), 1u) << log();
}

// A configuration given as the log stops the start and stays as it was.
TEST(LogStart, AFileThatIsNotALogIsRefused) {
  test::TempDir dir;
  std::string config(128, '\x01');
  std::ofstream(dir.path / "b1", std::ios::binary) << config;
  int status = -1;
  std::string err = run("cd '" + dir.path.string() + "' && " + QMPROG_PATH +
                            " --sim pager.sim --log b1 2>&1 </dev/null >/dev/null",
                        &status);
  EXPECT_EQ(status, 3);
  EXPECT_EQ(err, "qmprog: b1: not a programming log\n");
  EXPECT_EQ(contents(dir.path / "b1"), config);
}

}  // namespace
}  // namespace qm::e2e
