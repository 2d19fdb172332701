// SPDX-License-Identifier: GPL-2.0-or-later
// The bus trace's file: which files it takes, when it empties them, and a
// trace that cannot be written said once after the operation.
#include "files/trace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "station/observers.h"
#include "support/control_rig.h"
#include "support/link_rig.h"
#include "support/temp_dir.h"
#include "support/test_files.h"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

std::string content(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

struct TakeCase {
  const char* name;
  const char* content;  // nullptr: no file; "FIFO", "FOLDER": one of those
  const char* problem;  // nullptr: taken
};

class TraceFileTakes : public ::testing::TestWithParam<TakeCase> {};

// Checked at start-up without emptying anything; a refused file is as it was.
TEST_P(TraceFileTakes, OnlyANewAnEmptyOrAnEarlierTraceFile) {
  const TakeCase& c = GetParam();
  TempDir dir;
  const fs::path path = dir.path / "bus.trace";
  const std::string earlier = std::string(kTraceFirstLine) + "\n== transaction 1\n";
  std::string before;
  if (c.content && std::string(c.content) == "FIFO") {
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  } else if (c.content && std::string(c.content) == "FOLDER") {
    fs::create_directory(path);
  } else if (c.content) {
    before = std::string(c.content) == "EARLIER" ? earlier : c.content;
    std::ofstream(path, std::ios::binary) << before;
  }
  PosixFileSystem files;
  {
    TraceFile trace(files, path.string());
    const std::optional<std::string> problem = trace.open();  // a FIFO must not hang it
    EXPECT_EQ(problem.value_or(""), c.problem ? c.problem : "") << c.name;
    if (fs::is_regular_file(path)) {
      EXPECT_EQ(content(path), before) << c.name << ": emptied before the start passed";
    }
  }
  if (!c.content) {
    EXPECT_FALSE(fs::exists(path)) << "a trace made for a start that failed stays behind";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TraceFileTakes,
    ::testing::Values(TakeCase{"new_file", nullptr, nullptr}, TakeCase{"empty_file", "", nullptr},
                      TakeCase{"earlier_trace", "EARLIER", nullptr},
                      TakeCase{"programming_log", "time,operation,result\n", "not a bus trace (it is not empty and does not begin as one)"},
                      TakeCase{"trace_first_line_cut", "# qmprog bus trace", "not a bus trace (it is not empty and does not begin as one)"},
                      TakeCase{"fifo", "FIFO", "not a regular file"},
                      TakeCase{"folder", "FOLDER", "not a regular file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TraceFile, DevicesAreRefusedAndAnEarlierTraceIsEmptiedOnlyAtTheBeginning) {
  PosixFileSystem files;
  TraceFile full(files, "/dev/full");
  EXPECT_EQ(full.open().value_or(""), "not a regular file");

  TempDir dir;
  const fs::path path = dir.path / "bus.trace";
  std::ofstream(path, std::ios::binary) << kTraceFirstLine << "\nold lines\n";
  TraceFile trace(files, path.string());
  ASSERT_FALSE(trace.open());
  trace.begin();
  EXPECT_EQ(content(path), "");
  trace.line("one");
  trace.line("two");
  EXPECT_EQ(content(path), "") << "lines wait for the transaction's end";
  trace.flush();
  EXPECT_EQ(content(path), "one\ntwo\n");
}

// A station whose trace goes through a file system that can fail.
struct TraceRig : PagerRig {
  TraceRig() {
    EXPECT_FALSE(trace_file.open());
    trace_file.begin();
    // As the station chains them: the log (here a counter), then the trace.
    observers.add(&other);
    observers.add(&trace_file);
    st.link_observer = &observers;
    pf.lpt[0] = &bus_trace;
    st.Lpt_addr = pf.lpt;
  }
  struct Counter : LinkObserver {
    void programming_starts(const Station&) override { ++starts; }
    void link_done(const Station&, LinkOperation, LinkResult) override { ++done; }
    void after_redraw(Platform&) override { ++redraws; }
    int starts = 0, done = 0, redraws = 0;
  } other;
  Observers observers;
  TestFiles files{dir.path.string()};
  TraceFile trace_file{files, "bus.trace"};
  BusTrace bus_trace{pager, clock, trace_file};
};

// The first write failure is said once, after the operation's own result;
// the station and the other observer go on.
TEST(TraceFile, AWriteFailureIsSaidOnceAfterTheOperation) {
  TraceRig rig;
  rig.files.fail = [](std::string_view call) { return call == "write_all" ? -ENOSPC : 0; };
  rig.pager.set_memory(rig.image_pager_part());
  rig.keys.press(key::kF9);
  rig.keys.press(key::kEnter);  // the verify's own result
  run_passes(rig);
  EXPECT_EQ(rig.text(13, 18, 29), "Cannot write the bus trace  !");
  EXPECT_EQ(rig.text(13, 19, 9), "bus.trace");
  EXPECT_EQ(rig.text(13, 20, 23), "No space left on device");
  rig.keys.press(key::kF9);  // a fresh pass: the trouble's key wait is behind us
  rig.keys.press(key::kEnter);
  run_passes(rig);
  EXPECT_EQ(rig.row(18).find("bus trace"), std::string::npos) << "said once per run";
  EXPECT_EQ(rig.other.done, 2);
  EXPECT_GE(rig.other.redraws, 3);
}

// With a trace, a programming run is still marked for the log before its
// first row write: a run killed under a trace must not go unrecorded.
TEST(TraceFile, TheLogHearsAProgrammingRunStartUnderATrace) {
  TraceRig rig;
  rig.keys.press(key::kSpace);
  rig.keys.press(key::kEnter);  // the run's own result
  run_passes(rig);
  EXPECT_EQ(rig.other.starts, 1);
  EXPECT_EQ(rig.other.done, 1);
}

}  // namespace
}  // namespace qm::test
