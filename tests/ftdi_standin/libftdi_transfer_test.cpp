// SPDX-License-Identifier: GPL-2.0-or-later
// LibftdiChip's transfers on the stand-in as libftdi 1.5 and libusb run
// them: a write that outlasts its 5 s timeout is sent on, a read waits on
// several transfers at once, and two adapters, each in its own libusb
// context, keep their transfers apart.
#include <gtest/gtest.h>

#include <vector>

#include "ftdi_standin/standin_rig.h"
#include "control/pager_commands.h"
#include "support/link_rig.h"
#include "support/pager_bytes.h"

namespace qm::test {
namespace {

using std::chrono::seconds;

// A chip so slow that 2000 bytes take 20 s: the write's transfer times out
// after 5 s with part of them taken, libftdi sends the rest again, and
// every byte goes out and is read back.
TEST(LibftdiTransfers, AWriteThatOutlastsItsTimeoutIsSentOn) {
  StandinRig r;
  r.device.model.fixed_rate = 100;
  ASSERT_FALSE(r.chip.open(FtdiDevice{&kFtdiModels[0], "QM000001", 1, 4}));
  ASSERT_FALSE(r.chip.start_bitbang(0x17, 1563));
  std::vector<uint8_t> out(2000, 0x15), in(2000);
  ASSERT_FALSE(r.chip.write(out));
  double t0 = r.now_ms();
  FtdiError e = r.chip.read(in, seconds(60));
  EXPECT_FALSE(e) << e.text;
  EXPECT_GE(r.now_ms() - t0, 19000);
  EXPECT_EQ(r.device.model.bytes_out(), 2000u);
  EXPECT_GE(r.device.timeouts, 3);
  r.chip.close();
}

// Two adapters on one station, each with its own LibftdiChip and so its
// own libusb context: one's transfers complete in its own event handling
// alone, with ids that may be the other's too; each is timed by its own
// clock.
TEST(LibftdiTransfers, TwoAdaptersEachInItsOwnContext) {
  StandinRig r(kFT232R, 1.0, 0.04, "QM000001");
  standin::Device& other = r.plug(kFT232H, "FT9XK2", 5);
  other.model.clock_factor = 2.0;
  LibftdiChip chip2(r.clock, r.sysfs, r.nodes);
  UsbPort port2(chip2, r.clock, "FT9XK2");
  ASSERT_FALSE(r.port.claim());
  r.port.release();
  ASSERT_FALSE(port2.claim());
  EXPECT_STREQ(port2.chip_type()->name, "FT232H");
  EXPECT_GE(*port2.byte_rate(), other.model.byte_rate());
  EXPECT_LT(*port2.byte_rate(), other.model.byte_rate() * 1.01);
  EXPECT_GE(*r.port.byte_rate(), r.device.model.byte_rate());
  EXPECT_LT(*r.port.byte_rate(), r.device.model.byte_rate() * 1.05);
  // The second has samples on their way while the first programs its pager.
  uint8_t seen = 0xFF;
  port2.set_lines(0x1C);
  port2.hold(5, r.pf);
  port2.sample(seen);
  long waits = other.event_waits;
  auto m = SimulatedPager::kFactoryMemory;
  m[kPagerAgentByte] = kAgent;
  r.pager.set_memory(m);
  r.keys.press(key::kEnter);
  r.run([&] { outepr(r.st); });
  EXPECT_EQ(r.text(25, 18, 27), "Program data is complete  !");
  EXPECT_GE(*r.pager.shortest_interval(), std::chrono::milliseconds(1));
  EXPECT_EQ(other.event_waits, waits);
  port2.flush(r.pf);
  EXPECT_FALSE(port2.fault());
  port2.release();
  port2.close_adapter();
  EXPECT_FALSE(other.open);
}

}  // namespace
}  // namespace qm::test
