// SPDX-License-Identifier: GPL-2.0-or-later
// Programming, verify and read on the real clock through the USB back-end
// as it runs on a real machine (LibftdiChip), linked against the stand-in
// for libftdi1 and libusb, for an FT232R whose clock is 16 to 256 times
// what libftdi is asked (4 % variation per byte) and an FT232H at 80 (the
// figure taken for it), 128 and 256 times, with 0.25 ms round trips on
// the link and, at the documented figure, 1.5 ms. One line per chip and
// operation: its time against the sum of the protocol's waits (ratio=),
// the shortest hold the pager saw where 1 ms is due (shortest_ms=) and the
// CPU it took, in per cent of a core (cpu=).

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "doubles/scripted_keyboard.h"
#include "ftdi_standin/ftdi_standin.h"
#include "image/agent_bytes.h"
#include "image/fields.h"
#include "control/pager_commands.h"
#include "platform/cradle/libftdi_chip.h"
#include "platform/cradle/usb_port.h"
#include "platform/host/posix_file_system.h"
#include "platform/host/real_clock.h"
#include "station/station.h"
#include "support/pager_bytes.h"
#include "transfer_clock.h"

namespace {

using namespace std::chrono;

struct Chip {
  const char* name;
  int type;
  double clock_factor;
  double round_trip_ms = 0.25;  // a transfer's way there and the way back
};

struct Operation {
  const char* name;
  void (*run)(qm::Station&);
  double waits_ms;
  const char* result;  // at column 25 of row 18; empty where the screen shows the configuration
};

constexpr uint8_t kAgent = 0x5A;

bool run_one(const Chip& chip, const Operation& op, const std::filesystem::path& dir) {
  qm::RealClock real;
  qm::bench::TransferClock clock(real);
  qm::PosixFileSystem files;
  auto& usb = qm::standin::usb();
  usb.reset();
  usb.clock = &clock;
  qm::standin::Device& device = usb.plug(chip.type, "QM000001");
  device.model.clock_factor = chip.clock_factor;
  device.model.variation = chip.type == qm::standin::kFT232R ? 0.04 : 0.0;
  device.model.link_delay_ns = chip.round_trip_ms * 1e6 / 2;
  std::string sysfs = (dir / "sys").string(), nodes = (dir / "dev").string();
  std::filesystem::remove_all(sysfs);
  usb.write_sysfs(sysfs, nodes);
  qm::standin::PinClock pins;
  std::filesystem::remove(dir / "pager.bin");
  qm::SimulatedPager pager(pins, (dir / "pager.bin").string(), files);
  qm::standin::wire_pager(device, pager, pins);
  pager.claim();
  pager.keep_writes(false);
  auto m = qm::SimulatedPager::kFactoryMemory;
  m[qm::test::kPagerAgentByte] = kAgent;
  pager.set_memory(m);

  qm::LibftdiChip libftdi(clock, sysfs, nodes);
  qm::UsbPort port(libftdi, clock, "");
  qm::Console console;
  qm::ScriptedKeyboard keys;
  qm::bench::Silent speaker;
  qm::Platform pf(console, keys, clock, speaker, files);
  pf.lpt[0] = &port;
  qm::Station st(pf);
  st.Lpt_addr = pf.lpt;
  st.old_13[qm::agent_file::kAgentCodeByte] = kAgent;
  qm::set(st.image(), qm::field::agent_code, kAgent);
  // The first claim opens the adapter and measures its rate: not the run's.
  if (port.claim()) {
    std::printf("%s: the adapter could not be opened\n", chip.name);
    return false;
  }
  port.release();
  keys.press(qm::key::kEnter);
  auto wall0 = steady_clock::now();
  auto cpu0 = qm::process_cpu_time();
  op.run(st);
  double cpu_ms = duration<double, std::milli>(qm::process_cpu_time() - cpu0).count();
  double wall_ms = duration<double, std::milli>(steady_clock::now() - wall0).count();
  std::string result = op.result;
  bool good = result.empty() || console.text(25, 18, int(result.size())) == result;
  good = good && pager.protocol_errors().empty();
  double shortest = pager.shortest_interval() ? duration<double, std::milli>(*pager.shortest_interval()).count() : 0;
  char times[16];
  std::snprintf(times, sizeof times, "%.0fx", chip.clock_factor * device.model.type().bytes_per_baud);
  std::printf("%-7s %-4s rt=%.2fms %-8s %s ratio=%.4f shortest_ms=%.4f cpu=%.1f baud=%d rate=%.0f/s\n", chip.name, times,
              chip.round_trip_ms, op.name, good ? "ok" : "WRONG", wall_ms / op.waits_ms, shortest,
              100.0 * cpu_ms / wall_ms, port.baudrate(), *port.byte_rate());
  port.close_adapter();
  bool let_go = !device.open && device.mode_at_close == 0;
  usb.reset();
  return good && shortest >= 1.0 && let_go;
}

}  // namespace

int main(int argc, char** argv) {
  auto dir = std::filesystem::temp_directory_path() / ("qm_usb_bench_" + std::to_string(std::random_device{}()));
  std::filesystem::create_directories(dir);
  using qm::standin::kFT232H;
  using qm::standin::kFT232R;
  const Chip chips[] = {{"FT232R", kFT232R, 0.25},      {"FT232R", kFT232R, 0.5},  {"FT232R", kFT232R, 1.0},
                        {"FT232R", kFT232R, 2.0},       {"FT232R", kFT232R, 4.0},  {"FT232R", kFT232R, 1.0, 1.5},
                        {"FT232H", kFT232H, 1.0},       {"FT232H", kFT232H, 1.6},  {"FT232H", kFT232H, 3.2},
                        {"FT232H", kFT232H, 1.0, 1.5}};
  const Operation ops[] = {{"program", qm::outepr, 6782, "Program data is complete  !"},
                           {"verify", qm::getepr1, 3535, ""},
                           {"read", qm::getepr, 3535, ""}};
  // "quick": programming alone, on each chip.
  bool quick = argc > 1 && std::string(argv[1]) == "quick";
  bool ok = true;
  for (const Chip& c : chips)
    for (const Operation& op : ops)
      if (!quick || std::string(op.name) == "program") ok = run_one(c, op, dir) && ok;
  std::filesystem::remove_all(dir);
  return ok ? 0 : 1;
}
