// SPDX-License-Identifier: GPL-2.0-or-later
// F4's save against a signal at every step of it: no temporary file may
// outlive the process, and the file is the old one or the whole new one.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/config_save.h"
#include "platform/host/exit_guard.h"
#include "support/temp_dir.h"
#include "support/test_files.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

struct SignalCase {
  const char* name;
  int sig;
  bool anonymous_temps;
  bool file_exists;
};

std::vector<uint8_t> file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class SaveUnderSignal : public ::testing::TestWithParam<SignalCase> {};

// The child saves CFG and signals itself just before its k-th call to the
// file system, for every k until a save runs through unsignalled.
TEST_P(SaveUnderSignal, LeavesNoTemporaryFileAtAnyStep) {
  const SignalCase& c = GetParam();
  const std::vector<uint8_t> old_bytes(128, 0x11), new_bytes(128, 0x22);
  for (int k = 1;; ++k) {
    test::TempDir dir;
    if (c.file_exists) std::ofstream(dir.path / "CFG", std::ios::binary) << std::string(128, '\x11');
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ExitGuard::instance().install();
      test::TestFiles files(dir.path.string(), c.anonymous_temps);
      int calls = 0;
      files.fail = [&](std::string_view) {
        if (++calls == k) raise(c.sig);
        return 0;
      };
      const bool saved = !save_config_file(files, "CFG", new_bytes);
      _exit(saved ? 0 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    for (const auto& e : fs::directory_iterator(dir.path))
      EXPECT_EQ(e.path().filename(), "CFG") << c.name << ": signal before call " << k;
    if (c.file_exists || WIFEXITED(status)) {
      EXPECT_TRUE(fs::exists(dir.path / "CFG")) << c.name;
    }
    if (fs::exists(dir.path / "CFG")) {
      const std::vector<uint8_t> now = file_bytes(dir.path / "CFG");
      EXPECT_TRUE(now == old_bytes || now == new_bytes) << c.name << ": signal before call " << k;
    }
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << c.name;
      EXPECT_GT(k, 3) << c.name << ": the save made fewer calls than it must";
      break;
    }
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(WTERMSIG(status), c.sig);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SaveUnderSignal,
    ::testing::Values(SignalCase{"term_new_file", SIGTERM, true, false},
                      SignalCase{"term_replacing", SIGTERM, true, true},
                      SignalCase{"int_replacing", SIGINT, true, true},
                      SignalCase{"kill_new_file", SIGKILL, true, false},
                      SignalCase{"kill_replacing", SIGKILL, true, true},
                      SignalCase{"term_named_temp_new_file", SIGTERM, false, false},
                      SignalCase{"term_named_temp_replacing", SIGTERM, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A save killed between naming its temporary file and renaming it leaves
// that name: the next save of the file takes it away, and nothing else.
TEST(SaveLeftovers, TheNextSaveOfThatFileRemovesItsOwnOldOnes) {
  test::TempDir dir;
  const auto an_hour_ago = fs::file_time_type::clock::now() - std::chrono::hours(1);
  auto plant = [&](const std::string& name, bool old) {
    std::ofstream(dir.path / name, std::ios::binary) << std::string(128, '\x22');
    if (old) fs::last_write_time(dir.path / name, an_hour_ago);
  };
  plant(".CFG.Ab12Cd", true);     // a killed save's
  plant(".CFG.mkXY09", true);     // one of mkostemp's name
  plant(".CFG.Zz99Yy", false);    // a save under way
  plant(".CFG.toolong7", true);   // not a temporary name
  plant(".CFG.ab-12c", true);     // nor this
  plant(".OTHER.Ab12Cd", true);   // another file's
  for (bool anonymous : {true, false}) {
    test::TestFiles files(dir.path.string(), anonymous);
    ASSERT_FALSE(save_config_file(files, "CFG", std::vector<uint8_t>(128, 0x33)));
  }
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(dir.path)) left.push_back(e.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{".CFG.Zz99Yy", ".CFG.ab-12c", ".CFG.toolong7", ".OTHER.Ab12Cd", "CFG"}));
}

}  // namespace
}  // namespace qm
