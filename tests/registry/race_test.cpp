// SPDX-License-Identifier: GPL-2.0-or-later
// Desks racing for the same capcodes on one server, each a real process
// running the registry's code, and a desk killed holding its reservation.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <sstream>

#include "registry/registry_server.h"

namespace qm::test {
namespace {

// A reserve_racer with its standard input and output on pipes.
class Racer {
 public:
  Racer(std::vector<std::string> args) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::close(in[1]);
      ::close(out[0]);
      args.insert(args.begin(), RESERVE_RACER_PATH);
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = ::fdopen(out[0], "r");
  }
  ~Racer() {
    if (to_ >= 0) ::close(to_);
    if (from_) std::fclose(from_);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  void go() { (void)!::write(to_, "go\n", 3); }
  // The next line it prints, without its line end; empty at its end.
  std::string line() {
    char buf[128];
    if (!std::fgets(buf, sizeof buf, from_)) return {};
    std::string s = buf;
    if (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  // Every line until it ends, and its exit status.
  std::vector<std::string> rest(int& status) {
    ::close(to_);
    to_ = -1;
    std::vector<std::string> lines;
    for (std::string l = line(); !l.empty(); l = line()) lines.push_back(l);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return lines;
  }
  void kill() {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    EXPECT_TRUE(WIFSIGNALED(status));
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  FILE* from_ = nullptr;
};

TEST_F(RegistryTest, EightDesksRacingForTheSameCapcodesReserveEachOnce) {
  constexpr int kDesks = 8, kRounds = 50, kPerRound = 4;
  std::map<uint32_t, int> reserved;  // by capcode 1, how many desks were told it is theirs
  for (int round = 0; round < kRounds; ++round) {
    uint32_t first = 1000 + static_cast<uint32_t>(round * kPerRound);
    // Every other round the capcodes are held for the racers' batch, so
    // that they race to take a held capcode over as well as a free one.
    if (round % 2) {
      for (uint32_t c = first; c < first + kPerRound; ++c) {
        ASSERT_EQ(registry->reserve(claim(c, "desk-0", "p", "race")).outcome, Reservation::Outcome::reserved);
        ASSERT_FALSE(registry->settle(c, CapcodeState::held));
      }
    }
    std::vector<std::unique_ptr<Racer>> racers;
    for (int d = 0; d < kDesks; ++d)
      racers.push_back(std::make_unique<Racer>(std::vector<std::string>{
          conninfo, "desk-" + std::to_string(d), "usb:R" + std::to_string(d), "race", std::to_string(first),
          std::to_string(kPerRound), "--settle", "given"}));
    for (auto& r : racers) r->go();
    for (auto& r : racers) {
      int status = -1;
      for (const std::string& l : r->rest(status)) {
        std::istringstream in(l);
        std::string word;
        uint32_t c = 0;
        in >> word >> c;
        ASSERT_TRUE(word == "reserved" || word == "again" || word == "taken") << l;
        ASSERT_EQ(word == "again", round % 2 == 1 && word != "taken") << l;
        if (word != "taken") ++reserved[c];
      }
      ASSERT_EQ(status, 0);
    }
  }
  ASSERT_EQ(reserved.size(), static_cast<size_t>(kRounds * kPerRound));
  int twice = 0;
  for (const auto& [c, desks] : reserved) twice += desks > 1;
  EXPECT_EQ(twice, 0);
  std::string failure;
  auto rows = registry->list("race", failure);
  ASSERT_EQ(rows.size(), static_cast<size_t>(kRounds * kPerRound));
  for (const RegisteredCapcode& g : rows) EXPECT_EQ(g.state, CapcodeState::given) << g.claim.capcode1;
}

TEST_F(RegistryTest, ADeskKilledAfterReservingLeavesItsCapcodesTaken) {
  Racer killed({conninfo, "desk-k", "/dev/parport0", "B1", "30018", "2", "--hold-on"});
  killed.go();
  ASSERT_EQ(killed.line(), "reserved 30018");
  ASSERT_EQ(killed.line(), "reserved 30019");
  ASSERT_EQ(killed.line(), "done");
  killed.kill();
  // Another desk of the same batch, and the same desk and cradle again.
  for (const CapcodeClaim& c : {claim(30018, "desk-b", "usb:A1", "B1"), claim(30019, "desk-k", "/dev/parport0", "B1")}) {
    Reservation r = registry->reserve(c);
    EXPECT_EQ(r.outcome, Reservation::Outcome::taken) << c.capcode1;
    ASSERT_TRUE(r.holder);
    EXPECT_EQ(r.holder->claim.desk, "desk-k");
    EXPECT_EQ(r.holder->state, CapcodeState::reserved);
  }
  // Its desk settles it from the run's marker when it starts next.
  EXPECT_FALSE(registry->settle(30018, CapcodeState::held));
  EXPECT_EQ(registry->reserve(claim(30018, "desk-b", "usb:A1", "B1")).outcome, Reservation::Outcome::reserved);
}

}  // namespace
}  // namespace qm::test
