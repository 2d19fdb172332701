// SPDX-License-Identifier: GPL-2.0-or-later
// One whole programming run (write, read back) on the real clock
// against the simulated pager. Prints how close the run came to the sum of
// its bus waits, the shortest gap the pager saw between writes that must
// be 1 ms apart, and the CPU it took.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "doubles/scripted_keyboard.h"
#include "image/fields.h"
#include "control/pager_commands.h"
#include "platform/host/posix_file_system.h"
#include "platform/host/real_clock.h"
#include "sim/simulated_pager.h"
#include "station/station.h"
#include "transfer_clock.h"

namespace {

using namespace std::chrono;

using qm::bench::Silent;
using qm::bench::TransferClock;

}  // namespace

int main() {
  auto dir = std::filesystem::temp_directory_path() / ("qm_bench_" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(dir);

  qm::RealClock real;
  TransferClock clock(real);
  qm::PosixFileSystem files;
  qm::SimulatedPager pager(real, (dir / "pager.bin").string(), files);
  pager.keep_writes(false);
  qm::Console console;
  qm::ScriptedKeyboard keys;
  keys.press(qm::key::kEnter);  // answers the result message
  Silent speaker;
  qm::Platform pf(console, keys, clock, speaker, files);
  pf.lpt[0] = &pager;
  qm::Station st(pf);
  st.old_13[qm::agent_file::kAgentCodeByte] = 0x5A;
  qm::set(st.image(), qm::field::agent_code, 0x5A);

  auto wall0 = steady_clock::now();
  auto cpu0 = qm::process_cpu_time();
  qm::outepr(st);
  auto cpu1 = qm::process_cpu_time();
  double wall_ms = duration<double, std::milli>(steady_clock::now() - wall0).count();
  double cpu_ms = duration<double, std::milli>(cpu1 - cpu0).count();

  bool complete = console.text(25, 18, 27) == "Program data is complete  !";
  bool clean = pager.protocol_errors().empty();
  std::filesystem::remove_all(dir);

  double shortest_ms = pager.shortest_interval() ? duration<double, std::milli>(*pager.shortest_interval()).count() : 0;
  std::printf("result: %s, protocol errors: %zu\n", complete ? "complete" : "NOT complete", pager.protocol_errors().size());
  std::printf("waits: %lu ms, measured: %.3f ms, cpu: %.3f ms, spin margin: %.0f us\n", clock.waits_ms, wall_ms,
              cpu_ms, duration<double, std::micro>(real.margin()).count());
  std::printf("transfer: ratio=%.4f shortest_ms=%.4f cpu=%.1f\n", wall_ms / double(clock.waits_ms), shortest_ms,
              100.0 * cpu_ms / wall_ms);
  return complete && clean ? 0 : 1;
}
