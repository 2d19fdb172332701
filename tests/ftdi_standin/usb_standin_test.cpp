// SPDX-License-Identifier: GPL-2.0-or-later
// The USB back-end as it runs on a real machine (LibftdiChip, libftdi's
// calls and libusb's event handling) against the stand-in for libftdi1 and
// libusb: chips whose clock is not the documented one, a chip that stops
// answering, one without synchronous bit-bang, adapters this user may not
// open or that share a serial, and the adapter let go at the end.
#include <gtest/gtest.h>

#include "ftdi_standin/standin_rig.h"
#include "image/fields.h"
#include "control/pager_commands.h"
#include "support/link_rig.h"
#include "support/pager_bytes.h"

namespace qm::test {
namespace {

using std::chrono::milliseconds;

struct Chip {
  const char* name;
  int type;
  double clock_factor;  // against the documented figure
  double variation;
};
void PrintTo(const Chip& c, std::ostream* os) { *os << c.name; }

SimulatedPager::Memory pager_part_of(Station& st) {
  SimulatedPager::Memory m{};
  size_t k = 0;
  for (int i = 0; i < kImageBytes; ++i)
    if (in_pager_part(i)) m[k++] = st.image()[size_t(i)];
  return m;
}

class UsbOnTheChip : public ::testing::TestWithParam<Chip> {};

// SPACE, F9 and F3 in turn, as a dealer would: each completes, every hold
// the pager sees is at least the wait it stands for, and the back-end
// sleeps in libusb's event handling instead of polling it.
TEST_P(UsbOnTheChip, ProgramVerifyAndReadCompleteWithEveryHoldInFull) {
  const Chip& c = GetParam();
  StandinRig r(c.type, c.clock_factor, c.variation);
  auto m = SimulatedPager::kFactoryMemory;
  m[kPagerAgentByte] = kAgent;
  r.pager.set_memory(m);

  r.keys.press(key::kEnter);
  r.run([&] { outepr(r.st); });
  EXPECT_EQ(r.text(25, 18, 27), "Program data is complete  !");
  ASSERT_NE(r.port.chip_type(), nullptr);
  EXPECT_STREQ(r.port.chip_type()->name, c.type == kFT232H ? "FT232H" : "FT232R");
  auto programmed = r.pager.memory();

  r.keys.press(key::kEnter);
  r.run([&] { getepr1(r.st); });
  EXPECT_EQ(r.text(25, 18, 23), "Verify  data is right !");
  // F3 takes the pager's configuration back over a changed image.
  set(r.st.image(), field::agent_code, kAgent);
  for (int i = 0; i < kImageBytes; ++i)
    if (in_pager_part(i) && size_t(i) != field::agent_code.byte) r.st.image()[size_t(i)] ^= 0x11;
  r.keys.press(key::kEnter);
  r.run([&] { getepr(r.st); });
  EXPECT_EQ(pager_part_of(r.st), programmed);
  r.keys.press(key::kEnter);
  r.run([&] { getepr1(r.st); });
  EXPECT_EQ(r.text(25, 18, 23), "Verify  data is right !");

  EXPECT_EQ(r.pager.protocol_errors(), std::vector<std::string>{});
  ASSERT_TRUE(r.pager.shortest_interval());
  EXPECT_GE(*r.pager.shortest_interval(), milliseconds(1));
  // Each event wait sleeps until a packet is due; none asks with no time.
  EXPECT_EQ(r.device.zero_timeout_waits, 0);
  EXPECT_LT(double(r.device.event_waits) / r.now_ms(), 4.0);
}

INSTANTIATE_TEST_SUITE_P(Standin, UsbOnTheChip,
                         ::testing::Values(Chip{"FT232RAt16x", kFT232R, 0.25, 0.04},
                                           Chip{"FT232RAt32x", kFT232R, 0.5, 0.04},
                                           Chip{"FT232RAt64x", kFT232R, 1.0, 0.04},
                                           Chip{"FT232RFasterThanDocumented", kFT232R, 1.1, 0.04},
                                           Chip{"FT232H", kFT232H, 1.0, 0.0}),
                         [](const auto& info) { return std::string(info.param.name); });

std::string message(const Rig& r) {
  std::string reason = r.text(13, 20, 58), more = r.text(13, 21, 58);
  while (!reason.empty() && reason.back() == ' ') reason.pop_back();
  while (!more.empty() && more.back() == ' ') more.pop_back();
  return more.empty() ? reason : reason + " " + more;
}

// A chip that takes no more bytes sends its status bytes every latency
// period for ever; the read's deadline ends the wait and the transfer is
// cancelled. Plugged back in, the next run opens it afresh and works.
TEST(UsbOnTheChip, AReadWhoseSamplesNeverComeEndsAndTheNextRunWorks) {
  StandinRig r;
  ASSERT_FALSE(r.port.claim());
  r.port.release();
  r.device.model.deaf = true;
  double t0 = r.now_ms();
  r.keys.press(key::kEnter);
  r.run([&] { getepr(r.st); });
  EXPECT_LT(r.now_ms() - t0, 5000);
  EXPECT_EQ(r.text(13, 18, 41), "The USB adapter failed during transfer  !");
  EXPECT_EQ(message(r), "the adapter stopped answering: unplug it and plug it in again");
  EXPECT_EQ(r.device.closes, 1);
  EXPECT_EQ(r.device.mode_at_close, 0);

  r.replug();
  auto m = SimulatedPager::kFactoryMemory;
  m[kPagerAgentByte] = kAgent;
  r.pager.set_memory(m);
  r.keys.press(key::kEnter);
  r.run([&] { outepr(r.st); });
  EXPECT_EQ(r.text(25, 18, 27), "Program data is complete  !");
}

struct Refusal {
  const char* name;
  std::function<void(StandinRig&)> make;
  const char* serial;
  const char* reason;
};
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

class UsbAdapterRefused : public ::testing::TestWithParam<Refusal> {};

TEST_P(UsbAdapterRefused, SaysWhyAndWhatToDo) {
  const Refusal& c = GetParam();
  StandinRig r(kFT232R, 1.0, 0.0, c.serial);
  c.make(r);
  r.keys.press(key::kEnter);
  r.run([&] { outepr(r.st); });
  EXPECT_EQ(r.text(13, 18, 29), "Cannot use the USB adapter  !");
  EXPECT_EQ(message(r), c.reason);
}

INSTANTIATE_TEST_SUITE_P(
    Standin, UsbAdapterRefused,
    ::testing::Values(
        Refusal{"NoSynchronousBitbang",
                [](StandinRig& r) {
                  standin::usb().devices.clear();
                  r.plug(kFT232BM, "BM0001", 4);
                },
                "",
                "this chip cannot stream its pins in step with the host: use an FT232R, FT232H or FT2232H adapter"},
        Refusal{"PermissionByItsSerial",
                [](StandinRig& r) {
                  r.device.denied = true;
                  r.show_sysfs();
                },
                "QM000001",
                "permission denied: install the udev rule (man qmprog, THE USB ADAPTER), then plug the adapter in "
                "again"},
        Refusal{"OneOfTwoWithoutPermission",
                [](StandinRig& r) {
                  r.plug(kFT232H, "FT9XK2", 5).denied = true;
                  r.show_sysfs();
                },
                "", "several adapters: name one, -p usb:SERIAL, of QM000001, FT9XK2 (no permission)"},
        Refusal{"DuplicateSerials", [](StandinRig& r) { r.plug(kFT232R, "QM000001", 5); }, "QM000001",
                "adapters at bus 1 addr 4 and bus 1 addr 5 share this serial: plug in only one"},
        Refusal{"DuplicateSerialsListed", [](StandinRig& r) { r.plug(kFT232R, "QM000001", 5); }, "",
                "several adapters: name one, -p usb:SERIAL, of QM000001 (bus 1 addr 4), QM000001 (bus 1 addr 5)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UsbOnTheChip, TheRefusedChipIsNamed) {
  StandinRig r;
  standin::usb().devices.clear();
  r.plug(kFT232BM, "BM0001", 4);
  auto e = r.port.claim();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->reason, "FT232BM has no synchronous bit-bang mode");
}

// Closing the port (as every end of the station does) puts the pins back
// and lets the device go, and gives the kernel's serial driver its
// interface back (/dev/ttyUSB0 is there again); so does the form a signal
// handler runs, when the signal comes outside libftdi.
TEST(UsbOnTheChip, TheAdapterIsResetAndClosedAtTheEnd) {
  for (bool in_signal : {false, true}) {
    StandinRig r;
    ASSERT_FALSE(r.port.claim());
    r.port.release();
    EXPECT_TRUE(r.device.open);
    EXPECT_FALSE(r.device.serial_driver);
    if (in_signal)
      r.port.release_in_signal();
    else
      r.port.close_adapter();
    EXPECT_FALSE(r.device.open) << in_signal;
    EXPECT_EQ(r.device.closes, 1) << in_signal;
    EXPECT_EQ(r.device.mode_at_close, 0) << in_signal;
    EXPECT_TRUE(r.device.serial_driver) << in_signal;
  }
}

// So does a run that fails: the adapter closed after a read timed out.
TEST(UsbOnTheChip, TheSerialDriverComesBackAfterAFailedRun) {
  StandinRig r;
  ASSERT_FALSE(r.port.claim());
  r.port.release();
  r.device.model.deaf = true;
  r.keys.press(key::kEnter);
  r.run([&] { getepr(r.st); });
  EXPECT_EQ(r.text(13, 18, 41), "The USB adapter failed during transfer  !");
  EXPECT_FALSE(r.device.open);
  EXPECT_TRUE(r.device.serial_driver);
}

}  // namespace
}  // namespace qm::test

namespace qm::test {
namespace {

// Interface C of an FT4232H is a cradle of its own: opened by
// usb:SERIAL/C, timed by its own clock, named so in the log.
TEST(UsbOnTheChip, AnInterfaceOfAMultiPortChipIsACradleOfItsOwn) {
  StandinRig r(kFT4232H, 1.0, 0.0, "QM000001/C");
  standin::Device& c = standin::usb().interface(r.device, 2);
  r.device.model.inputs = nullptr;
  r.device.model.on_byte = nullptr;
  wire_pager(c, r.pager, r.pins);
  auto m = SimulatedPager::kFactoryMemory;
  m[kPagerAgentByte] = kAgent;
  r.pager.set_memory(m);
  r.keys.press(key::kEnter);
  r.run([&] { outepr(r.st); });
  EXPECT_EQ(r.text(25, 18, 27), "Program data is complete  !");
  EXPECT_EQ(r.port.device(), "usb:QM000001/C");
  EXPECT_STREQ(r.port.chip_type()->name, "FT4232H");
  EXPECT_EQ(r.pager.memory(), pager_part_of(r.st));
  EXPECT_GE(*r.pager.shortest_interval(), milliseconds(1));
  EXPECT_EQ(c.opens, 1);
  EXPECT_EQ(r.device.opens, 0);
}

TEST(UsbOnTheChip, AnInterfaceTheChipDoesNotHaveIsRefused) {
  const std::pair<const char*, const char*> cases[] = {
      {"QM000001/B", "FT232R QM000001 has no interface B: its interfaces are A"},
      {"QM000001/E", "an adapter's interface is a letter, A to D: -p usb:SERIAL/B"},
  };
  for (auto [asked, why] : cases) {
    StandinRig r(kFT232R, 1.0, 0.0, asked);
    auto e = r.port.claim();
    ASSERT_TRUE(e) << asked;
    EXPECT_EQ(e->advice, why);
    EXPECT_EQ(r.device.opens, 0);
  }
}

}  // namespace
}  // namespace qm::test
