// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/host/posix_file_system.h"
#include "records/run_marker.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

// Twenty stations on one log, each holding the marker of a run under way,
// all killed at once: the next start finds every one of them.
TEST(RunMarkers, TwentyStationsKilledAreAllFound) {
  test::TempDir dir;
  const std::string log = (dir.path / "programming-log.csv").string();
  constexpr int kStations = 20;
  int ready[2], never[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(never), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kStations; ++i) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      PosixFileSystem fs;
      RunMarkers markers(fs, log);
      std::string failure;
      char said = markers.mark("station " + std::to_string(i) + "\r\n", failure) ? 'y' : 'n';
      if (::write(ready[1], &said, 1) != 1) ::_exit(2);
      char c;
      while (::read(never[0], &c, 1) != 0) {
      }
      ::_exit(0);
    }
    children.push_back(pid);
  }
  ::close(ready[1]);
  std::string said;
  char c;
  while (said.size() < kStations && ::read(ready[0], &c, 1) == 1) said += c;
  EXPECT_EQ(said, std::string(kStations, 'y'));
  for (pid_t pid : children) ::kill(pid, SIGKILL);
  for (pid_t pid : children) ::waitpid(pid, nullptr, 0);
  ::close(ready[0]);
  ::close(never[0]);
  ::close(never[1]);

  PosixFileSystem fs;
  RunMarkers next(fs, log);
  std::set<std::string> texts;
  for (const auto& left : next.take_leftovers()) texts.insert(left.text);
  ASSERT_EQ(texts.size(), size_t{kStations});
  for (int i = 0; i < kStations; ++i) EXPECT_TRUE(texts.contains("station " + std::to_string(i) + "\r\n")) << i;
}

// A marker of the old names is found as well as the ones past sixteen,
// and a name that only looks like one (a number with a leading zero, a
// suffix after it) is never taken.
TEST(RunMarkers, OldNamesAndNewOnesAreFoundAlike) {
  test::TempDir dir;
  const std::string log = (dir.path / "l.csv").string();
  PosixFileSystem fs;
  {
    RunMarkers gone(fs, log);
    std::string failure;
    for (int i = 0; i < 18; ++i) ASSERT_TRUE(gone.mark("run\r\n", failure)) << failure;
  }
  std::filesystem::copy_file(log + ".running.3", log + ".running.03");
  std::filesystem::copy_file(log + ".running.3", log + ".running.3x");
  RunMarkers next(fs, log);
  auto found = next.take_leftovers();
  ASSERT_EQ(found.size(), 18u);
  EXPECT_EQ(found.front().name, log + ".running");
  EXPECT_EQ(found.back().name, log + ".running.18");
  EXPECT_TRUE(std::filesystem::exists(log + ".running.03"));
}

}  // namespace
}  // namespace qm
