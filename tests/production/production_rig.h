// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The production commands in process, on the virtual platform: each cradle
// a simulated pager on a virtual clock of its own, into which pagers are
// put at random moments and taken out a while after they were programmed,
// as an agent at a bench of cradles would.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cli/production_commands.h"
#include "doubles/virtual_clock.h"
#include "sim/simulated_pager.h"
#include "support/temp_dir.h"
#include "support/test_files.h"

namespace qm::test {

// What happened in one cradle over the run.
struct CradleScript {
  unsigned seed = 1;
  // The pagers (1 up, in the order put in) whose writes do not take.
  std::vector<int> faulty;
  // The memory of each pager programmed, as it was taken out.
  std::vector<SimulatedPager::Memory> taken_out;
  int inserted = 0;
  int programming_runs = 0;
  bool never_a_pager = false;  // the cradle stays empty
  bool stays = false;          // one pager, in from the start and never taken out
  int unplugged_after = 0;     // the port fails after this many writes of a claim; 0: never
  int unplugged_claims = 0;    // the port comes back after this many claims unplugged; 0: never
  int throws_after = 0;        // the port throws after this many writes of a claim; 0: never
  std::string fault;           // a --fault word the pager acts out, from the start
  // The pagers (1 up, in the order put in) that are the first pager taken
  // out, put back in; each is taken out again a few seconds later.
  std::vector<int> put_back;
  std::optional<SimulatedPager::Memory> memory;  // what the pager holds at the start
  std::vector<std::string> protocol_errors;  // the pager's, at the end of the run
};

struct ProductionRig {
  ProductionRig();

  TempDir dir;
  std::string folder;
  TestFiles files;
  std::map<std::string, CradleScript> cradles;  // by the -s name
  std::atomic<int> programming_runs{0};
  std::atomic<int> stop_after{0};  // a signal once this many programming runs have ended; 0: none
  std::atomic<bool> signalled{false};
  // Called in the cradle's thread as each programming run's transfer ends
  // (before its record), with the number of runs so far.
  std::function<void(int)> after_run;
  bool on_a_terminal = false;  // standard output is one
  std::function<bool()> enter;  // ENTER on standard input, a terminal; unset: none
  // Opens each cradle in place of the scripted one, when set.
  std::function<std::unique_ptr<CradlePort>(const NamedCradle&, Platform&)> open_instead;
  std::mutex lock;
  bool reads_identities = false;  // the command reads a pager's identity before writing it

  struct Result {
    int status = 0;
    std::string out, err;
  };
  // qmprog args... in the rig's folder.
  Result run(const std::vector<std::string>& args);

  // The configuration every run programs: capcode 1 30018, capcode 2 900000.
  static constexpr const char* kConfig = "batch.cfg";
  static constexpr const char* kPasswordFile = "pw";
  std::string path(const std::string& name) const { return folder + "/" + name; }
  std::string read(const std::string& name) const;
  void write(const std::string& name, const std::string& text, unsigned mode = 0644) const;
};

// args with n simulated cradles (cradle1.sim up) and the rig's password file.
inline std::vector<std::string> with_cradles(std::vector<std::string> args, int n = 4) {
  for (int i = 1; i <= n; ++i) {
    args.push_back("-s");
    args.push_back("cradle" + std::to_string(i) + ".sim");
  }
  args.push_back("--password-file");
  args.push_back(ProductionRig::kPasswordFile);
  return args;
}

}  // namespace qm::test
