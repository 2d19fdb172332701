// SPDX-License-Identifier: GPL-2.0-or-later
// The station's ends let the adapter go as main() arranges it: F10 (the
// station's exit) and a terminating signal at the main screen both leave
// the chip's pins reset and the device closed, though std::exit and a
// signal's end run no destructor.
#include <gtest/gtest.h>
#include <signal.h>

#include "ftdi_standin/standin_rig.h"
#include "platform/host/exit_guard.h"

namespace qm::test {
namespace {

void end_station(bool by_signal) {
  StandinRig r;
  standin::usb().tell_closes = true;
  if (r.port.claim()) std::abort();
  r.port.release();
  ExitGuard& guard = ExitGuard::instance();
  guard.install();
  CradlePort* p = &r.port;
  guard.add([p] { p->let_go(); }, [p] { p->release_in_signal(); });
  r.pf.on_exit = [&guard](int) { guard.run_all(); };
  if (by_signal) raise(SIGTERM);
  r.pf.exit(0);
}

TEST(UsbAdapterLetGo, AtTheStationsExitAndAtATerminatingSignal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(end_station(false), ::testing::ExitedWithCode(0), "stand-in: QM000001 reset and closed");
  EXPECT_EXIT(end_station(true), ::testing::KilledBySignal(SIGTERM), "stand-in: QM000001 reset and closed");
}

}  // namespace
}  // namespace qm::test
