// SPDX-License-Identifier: GPL-2.0-or-later
// Read, verify and one whole programming run on the real clock through the
// USB back-end, against the simulated FT232R with the pager on its pins and
// a modelled USB round trip (1 ms, or the milliseconds given as argument).
// Prints each one's time against the sum of the protocol's waits, the
// round trips it took, and the CPU it used; and the shortest hold the
// pager saw where 1 ms is due.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "doubles/scripted_keyboard.h"
#include "image/fields.h"
#include "link/pager_link.h"
#include "platform/cradle/usb_port.h"
#include "platform/host/posix_file_system.h"
#include "platform/host/real_clock.h"
#include "sim/simulated_usb.h"
#include "station/station.h"
#include "transfer_clock.h"

namespace {

using namespace std::chrono;

using qm::bench::Silent;
using qm::bench::TransferClock;

}  // namespace

int main(int argc, char** argv) {
  double rtt_ms = argc > 1 ? std::atof(argv[1]) : 1.0;
  auto dir = std::filesystem::temp_directory_path() / ("qm_usb_bench_" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(dir);

  qm::RealClock real;
  TransferClock clock(real);
  qm::PosixFileSystem files;
  qm::SimulatedUsb usb(clock, (dir / "pager.bin").string(), files);
  usb.round_trip = duration_cast<nanoseconds>(duration<double, std::milli>(rtt_ms));
  usb.pager().keep_writes(false);
  qm::UsbPort port(usb, clock, "");
  qm::Console console;
  qm::ScriptedKeyboard keys;
  Silent speaker;
  qm::Platform pf(console, keys, clock, speaker, files);
  pf.lpt[0] = &port;
  qm::Station st(pf);
  st.Lpt_addr = pf.lpt;
  st.old_13[qm::agent_file::kAgentCodeByte] = 0x5A;
  qm::set(st.image(), qm::field::agent_code, 0x5A);

  // The first claim opens the adapter and measures its byte rate.
  auto t0 = steady_clock::now();
  if (port.claim()) {
    std::printf("the simulated adapter could not be opened\n");
    return 1;
  }
  port.release();
  double open_ms = duration<double, std::milli>(steady_clock::now() - t0).count();
  std::printf("round trip %.2f ms; chip %.0f bytes/s, measured %.0f bytes/s; first claim %.0f ms\n", rtt_ms,
              usb.byte_rate(), *port.byte_rate(), open_ms);

  bool ok = true;
  auto run = [&](const char* name, void (*op)(qm::Station&), double waits_ms, const char* result) {
    keys.press(qm::key::kEnter);
    long trips0 = port.round_trips();
    auto wall0 = steady_clock::now();
    auto cpu0 = qm::process_cpu_time();
    op(st);
    double cpu_ms = duration<double, std::milli>(qm::process_cpu_time() - cpu0).count();
    double wall_ms = duration<double, std::milli>(steady_clock::now() - wall0).count();
    bool good = console.text(25, 18, int(std::string(result).size())) == result;
    ok = ok && good;
    std::printf("%-8s %s: %.1f ms for %.0f ms of waits, ratio=%.4f round_trips=%ld cpu=%.1f%%\n", name,
                good ? "ok" : "WRONG RESULT", wall_ms, waits_ms, wall_ms / waits_ms, port.round_trips() - trips0,
                100.0 * cpu_ms / wall_ms);
  };
  run("program", qm::outepr, 6782, "Program data is complete  !");
  run("verify", qm::getepr1, 3535, "Verify  data is right !");
  run("read", qm::getepr, 3535, "");
  bool clean = usb.pager().protocol_errors().empty() && usb.overruns() == 0;
  double shortest = usb.pager().shortest_interval() ? duration<double, std::milli>(*usb.pager().shortest_interval()).count() : 0;
  std::printf("protocol errors: %zu, overruns: %ld, shortest 1 ms hold: %.4f ms\n", usb.pager().protocol_errors().size(),
              usb.overruns(), shortest);
  std::filesystem::remove_all(dir);
  return ok && clean && shortest >= 1.0 ? 0 : 1;
}
