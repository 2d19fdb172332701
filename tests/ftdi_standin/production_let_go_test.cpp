// SPDX-License-Identifier: GPL-2.0-or-later
// A production command's ports are let go however it ends, as the
// station's: a second terminating signal, which ends the run at once, still
// leaves the adapter's pins reset and the device closed.
#include <gtest/gtest.h>
#include <signal.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

#include "cli/production_commands.h"
#include "doubles/virtual_clock.h"
#include "ftdi_standin/standin_rig.h"
#include "platform/host/exit_guard.h"
#include "image/block.h"
#include "image/fields.h"
#include "support/agent_dir.h"

namespace qm::test {
namespace {

// The rig's adapter under the name the command opens, its ends included.
class SameAdapter : public CradlePort {
 public:
  explicit SameAdapter(CradlePort& inner) : inner_(inner) {}
  std::string device() const override { return inner_.device(); }
  std::string kind() const override { return inner_.kind(); }
  std::optional<PortError> claim() override { return inner_.claim(); }
  void release() override { inner_.release(); }
  void release_in_signal() override { inner_.release_in_signal(); }
  void let_go() override { inner_.let_go(); }
  void set_lines(uint8_t v) override { inner_.set_lines(v); }
  void hold(unsigned ms, Platform& host) override { inner_.hold(ms, host); }
  void sample(uint8_t& status) override { inner_.sample(status); }
  void flush(Platform& host) override { inner_.flush(host); }
  std::chrono::nanoseconds line_time(std::chrono::nanoseconds t) const override { return inner_.line_time(t); }
  std::optional<PortError> fault() const override { return inner_.fault(); }

 private:
  CradlePort& inner_;
};

void put(const StandinRig& r, const char* name, const std::vector<uint8_t>& bytes, unsigned mode = 0644) {
  std::string path = (r.dir.path / name).string();
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
  ::chmod(path.c_str(), mode);
}

void program_until_two_signals() {
  StandinRig r;
  put(r, "QM300P2.DAT", agent_file(0x12, 0x34, 0x56));
  put(r, "pw", {'1', '2', '3', '4', '5', '6', '\n'}, 0600);
  WorkingBlock b = default_block();
  set(b, field::agent_code, 0x12);
  put(r, "batch.cfg", std::vector<uint8_t>(b.begin(), b.begin() + kBlockBytes));
  standin::usb().tell_closes = true;
  ProductionMachine m;
  m.fs = &r.files;
  m.new_clock = [] { return std::make_unique<VirtualClock>(); };
  m.new_files = [&r] { return std::make_unique<TestFiles>(r.dir.path.string()); };
  m.open = [&r](const NamedCradle&, Platform&) { return std::make_unique<SameAdapter>(r.port); };
  m.guard_port = guard_at_exit;
  m.now = [] { return std::chrono::nanoseconds{0}; };
  m.stop_asked = [] {
    raise(SIGTERM);  // held: the run would finish its pager
    raise(SIGTERM);  // ends it at once
    return false;
  };
  m.out = m.err = std::tmpfile();
  ExitGuard::instance().install();
  ExitGuard::instance().hold_terminating_signals();
  run_production_command(
      {"program", "batch.cfg", "-p", "usb", "--no-log", "--allow-repeat", "--password-file", "pw"}, m);
  std::exit(0);
}

TEST(UsbAdapterLetGo, AtASecondSignalDuringAProductionRun) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(program_until_two_signals(), ::testing::KilledBySignal(SIGTERM), "stand-in: QM000001 reset and closed");
}

}  // namespace
}  // namespace qm::test
