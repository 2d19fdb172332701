// SPDX-License-Identifier: GPL-2.0-or-later
// A USB adapter that is missing, not alone, refused, or unplugged during a
// run: the message says what to do, nothing is lost, and the next run after
// plugging it back works.
#include <gtest/gtest.h>

#include "control/pager_commands.h"
#include "support/link_fixture.h"

namespace qm::test {
namespace {

struct Trouble {
  const char* name;
  std::function<void(SimulatedUsb&)> make;
  const char* serial;
  const char* title;
  const char* reason;  // rows 20 and 21, joined by a blank
};
void PrintTo(const Trouble& c, std::ostream* os) { *os << c.name; }

FtdiDevice other(const char* serial) { return {&kFtdiModels[1], serial, 1, 9}; }

class UsbTrouble : public ::testing::TestWithParam<Trouble> {};

TEST_P(UsbTrouble, SaysWhatToDoAndChangesNothing) {
  const Trouble& c = GetParam();
  UsbRig r;
  UsbPort port(r.usb, r.clock, c.serial);
  r.pf.lpt[0] = r.st.Lpt_addr[0] = &port;
  c.make(r.usb);
  auto image = r.st.block;
  auto memory = r.pager.memory();
  r.keys.press(key::kEnter);
  r.run([&] { outepr(r.st); });
  EXPECT_EQ(r.text(13, 18, 58).substr(0, std::string(c.title).size()), c.title);
  std::string reason = r.text(13, 20, 58);
  std::string more = r.text(13, 21, 58);
  while (!reason.empty() && reason.back() == ' ') reason.pop_back();
  while (!more.empty() && more.back() == ' ') more.pop_back();
  EXPECT_EQ(more.empty() ? reason : reason + " " + more, c.reason);
  EXPECT_EQ(r.attr(13, 18), 0x04);
  EXPECT_FALSE(r.tones().empty());
  EXPECT_EQ(r.st.block, image);
  // A run cut short may have written rows already; one that never began did not.
  if (std::string(c.title).starts_with("Cannot")) {
    EXPECT_EQ(r.pager.memory(), memory);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Link, UsbTrouble,
    ::testing::Values(
        Trouble{"NoneFound", [](SimulatedUsb& u) { u.unplug(); }, "", "Cannot use the USB adapter  !",
                "no FTDI USB adapter (FT232R, FT232H, FT2232H, FT4232H) found: plug it in, or run with --sim FILE"},
        Trouble{"SeveralFound", [](SimulatedUsb& u) { u.plugged.push_back({other("FT9XK2"), false, false, false}); },
                "", "Cannot use the USB adapter  !", "several adapters: name one, -p usb:SERIAL, of QM000001, FT9XK2"},
        Trouble{"NoSuchSerial", [](SimulatedUsb& u) { u.plugged.push_back({other("FT9XK2"), false, false, false}); },
                "A1B2", "Cannot use the USB adapter  !",
                "no adapter with this serial number; plugged in: QM000001, FT9XK2"},
        Trouble{"PermissionDenied", [](SimulatedUsb& u) { u.plugged[0].denied = true; }, "",
                "Cannot use the USB adapter  !",
                "permission denied: install the udev rule (man qmprog, THE USB ADAPTER), then plug the adapter in again"},
        Trouble{"SerialDriverKeepsIt", [](SimulatedUsb& u) { u.plugged[0].detach_fails = true; }, "",
                "Cannot use the USB adapter  !",
                "the kernel's serial driver holds it and could not be detached: unload it (modprobe -r ftdi_sio)"},
        Trouble{"UnpluggedDuringTheRun", [](SimulatedUsb& u) { u.unplug_after = 300'000; }, "",
                "The USB adapter failed during transfer  !",
                // Rows had gone out: the pager may be half written.
                "the adapter was unplugged: plug it in again the pager may be half written: program it again"}),
    [](const auto& info) { return std::string(info.param.name); });

// The adapter is opened afresh at the next claim: no restart needed. The
// port keeps the name of the adapter it had open, for the log's record of
// the failed run, which is written once the adapter is closed.
TEST(UsbTrouble, TheNextRunAfterPluggingItBackWorks) {
  UsbRig r;
  EXPECT_EQ(r.port.device(), "usb");
  r.usb.unplug_after = 200'000;
  r.keys.press(key::kEnter);
  r.run([&] { outepr(r.st); });
  ASSERT_EQ(r.text(13, 18, 41), "The USB adapter failed during transfer  !");
  EXPECT_EQ(r.text(13, 19, 12), "usb:QM000001");
  EXPECT_EQ(r.port.device(), "usb:QM000001");
  r.usb.plug_in();
  r.keys.press(key::kEnter);
  r.run([&] { outepr(r.st); });
  EXPECT_EQ(r.text(25, 18, 27), "Program data is complete  !");
  SimulatedPager::Memory m{};
  size_t k = 0;
  for (int i = 0; i < kImageBytes; ++i)
    if (in_pager_part(i)) m[k++] = r.st.image()[size_t(i)];
  EXPECT_EQ(r.pager.memory(), m);
}

}  // namespace
}  // namespace qm::test
