// SPDX-License-Identifier: GPL-2.0-or-later
// Desks in processes of their own racing for one capcode 1, counted from
// what their pagers and their logs hold.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "platform/host/posix_file_system.h"
#include "records/log_entries.h"
#include "registry/log_registry.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

struct Desk {
  pid_t pid = -1;
  int out = -1;  // its standard output
  int in = -1;   // its standard input, closed to end a holding desk
};

// Starts the harness with args, blocked until every go_write is closed.
Desk start(const std::vector<std::string>& args, int go_read, int go_write) {
  int out[2], in[2];
  if (::pipe(out) != 0 || ::pipe(in) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(go_write);
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    std::vector<std::string> all = {REGISTRY_HARNESS, "--go-fd", std::to_string(go_read)};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  ::close(in[0]);
  return {pid, out[0], in[1]};
}

int wait_for(Desk& d) {
  int status = 0;
  ::waitpid(d.pid, &status, 0);
  ::close(d.out);
  ::close(d.in);
  return status;
}

std::string line_of(const Desk& d) {
  std::string line;
  char c;
  while (::read(d.out, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

struct Race {
  test::TempDir dir;
  std::string at(const std::string& name) const { return (dir.path / name).string(); }
  Race() { fs::create_directory(dir.path / "pagers"); }

  // n desks started together on one capcode 1, rounds pagers each; each
  // its own log and the others' by --registry, or all one log.
  void run(int n, int rounds, bool shared) {
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<Desk> desks;
    for (int i = 0; i < n; ++i) {
      std::vector<std::string> args = {"--pagers", at("pagers"),           "--first", "30018",
                                       "--rounds", std::to_string(rounds), "--batch", "B" + std::to_string(i)};
      args.insert(args.end(), {"--log", shared ? at("log.csv") : at("log" + std::to_string(i) + ".csv")});
      for (int j = 0; j < n && !shared; ++j)
        if (j != i) args.insert(args.end(), {"--registry", at("log" + std::to_string(j) + ".csv")});
      desks.push_back(start(args, go[0], go[1]));
      ASSERT_GT(desks.back().pid, 0);
    }
    ::close(go[0]);
    ::close(go[1]);  // all at once
    for (Desk& d : desks) EXPECT_EQ(wait_for(d), 0);
  }

  // Each capcode 1 by how many pagers hold it.
  std::map<uint32_t, int> in_pagers() const {
    std::map<uint32_t, int> count;
    for (const auto& e : fs::directory_iterator(dir.path / "pagers")) {
      uint32_t c1 = 0;
      std::ifstream(e.path()) >> c1;
      ++count[c1];
    }
    return count;
  }
  std::map<uint32_t, int> in_logs() const {
    PosixFileSystem files;
    std::map<uint32_t, int> count;
    for (const auto& e : fs::directory_iterator(dir.path)) {
      if (e.path().extension() != ".csv") continue;
      LogReading r = read_log(files, e.path().string(), [&](const ProgramEntry& p) {
        if (p.result == LinkResult::complete && p.capcode1) ++count[p.capcode1->value];
      });
      EXPECT_TRUE(r.failure.empty()) << r.failure;
    }
    return count;
  }
};

int twice(const std::map<uint32_t, int>& count) {
  int n = 0;
  for (const auto& [c1, times] : count) n += times > 1;
  return n;
}

class Racing : public testing::TestWithParam<std::tuple<int, bool>> {};

// Started together on the same capcode 1, round after round: no capcode 1
// in two pagers, none given twice in the logs, and no reservation left.
TEST_P(Racing, NoCapcode1GoesIntoTwoPagers) {
  auto [n, shared] = GetParam();
  constexpr int kRounds = 50;
  Race race;
  race.run(n, kRounds, shared);
  auto pagers = race.in_pagers();
  auto logs = race.in_logs();
  EXPECT_EQ(twice(pagers), 0);
  EXPECT_EQ(twice(logs), 0);
  size_t pagers_written = 0;
  for (const auto& [c1, times] : pagers) pagers_written += static_cast<size_t>(times);
  EXPECT_EQ(pagers_written, size_t(n * kRounds));
  EXPECT_EQ(pagers.size(), logs.size());
  EXPECT_EQ(pagers.begin()->first, 30018u);
  EXPECT_EQ(pagers.rbegin()->first, 30018u + static_cast<uint32_t>(n * kRounds) - 1) << "no capcode skipped";
  for (const auto& e : fs::directory_iterator(race.dir.path))
    EXPECT_EQ(e.path().filename().string().find(".capcode1-"), std::string::npos) << e.path();
}

INSTANTIATE_TEST_SUITE_P(Desks, Racing, testing::Combine(testing::Values(2, 8), testing::Values(true, false)));

// A desk killed with SIGKILL after its reservation, before its pager was
// recorded: the capcode stays taken, for every desk but its own batch's.
TEST(RegistryProcesses, ADeskKilledAfterItsReservationLeavesItHeld) {
  Race race;
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  Desk d =
      start({"--log", race.at("log.csv"), "--pagers", race.at("pagers"), "--first", "30018", "--batch", "B1", "--hold"},
            go[0], go[1]);
  ::close(go[0]);
  ::close(go[1]);
  ASSERT_EQ(line_of(d), "reserved 30018");

  PosixFileSystem files;
  LogRegistry other(files, {race.at("log.csv")}, {"other", 0, nullptr});
  Reservation r = other.reserve({30018, 0, "other", "usb:FT2", "B2", 0x5A});
  EXPECT_EQ(r.outcome, Reservation::Outcome::taken);
  EXPECT_EQ(r.holder->state, CapcodeState::reserved) << "its desk runs";

  ::kill(d.pid, SIGKILL);
  wait_for(d);
  r = other.reserve({30018, 0, "other", "usb:FT2", "B2", 0x5A});
  EXPECT_EQ(r.outcome, Reservation::Outcome::taken);
  ASSERT_TRUE(r.holder);
  EXPECT_EQ(r.holder->state, CapcodeState::held);
  EXPECT_EQ(r.holder->claim.batch, "B1");
  EXPECT_EQ(other.reserve({30018, 0, "other", "usb:FT2", "B1", 0x5A}).outcome, Reservation::Outcome::reserved)
      << "its own batch programs that pager again";
}

}  // namespace
}  // namespace qm
