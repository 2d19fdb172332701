// SPDX-License-Identifier: GPL-2.0-or-later
// The adapters as sysfs lists them, without opening any, and the advice
// for a printer port that could not be opened where the USB adapter was
// meant.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

#include "ftdi_standin/ftdi_standin.h"
#include "platform/cradle/ftdi_devices.h"
#include "platform/cradle/usb_hint.h"
#include "support/temp_dir.h"

namespace qm::test {
namespace {

// Plugs two modelled chips, writes their sysfs and device-node folders into a temporary directory
// and expects the lister to find both from those files, pass over the foreign device, and report
// serial, model, bus, address and access. The chips live in the shared usb() object, so it is
// emptied before plugging and again after the checks. A second test runs a table of failed port
// openings through usb_adapter_hint and compares the advice word for word.
TEST(AdapterListing, SerialsAndAccessFromSysfsWithoutOpening) {
  TempDir dir;
  std::string sysfs = (dir.path / "sys").string(), nodes = (dir.path / "dev").string();
  auto& usb = standin::usb();
  usb.reset();
  usb.plug(standin::kFT232H, "FT9XK2", 2, 7);
  usb.plug(standin::kFT232R, "QM000001", 1, 4).denied = true;
  usb.write_sysfs(sysfs, nodes);
  // Another maker's device beside them.
  std::filesystem::create_directories(dir.path / "sys" / "1-9");
  std::ofstream(dir.path / "sys" / "1-9" / "idVendor") << "046d\n";
  std::ofstream(dir.path / "sys" / "1-9" / "idProduct") << "c52b\n";

  std::vector<FtdiDevice> found;
  std::string why;
  ASSERT_TRUE(list_ftdi_devices(found, why, sysfs, nodes));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].serial, "QM000001");
  EXPECT_STREQ(found[0].model->name, "FT232R");
  // Both numbers in one check: bus 1 and address 4 give 1004. This chip comes first although it
  // was plugged second and so has the later folder, 1-2.
  EXPECT_EQ(found[0].bus * 1000 + found[0].address, 1004);
  EXPECT_FALSE(found[0].may_open);
  EXPECT_EQ(found[1].serial, "FT9XK2");
  EXPECT_TRUE(found[1].may_open);
  usb.reset();

  // A sysfs folder that was never made is a failure, not an empty list, and the reason must name
  // the path.
  EXPECT_FALSE(list_ftdi_devices(found, why, (dir.path / "none").string(), nodes));
  EXPECT_NE(why.find("none"), std::string::npos);
}

struct Hint {
  const char* port;
  int error;
  bool plugged;
  const char* advice;  // empty: the printer port's own
};

TEST(AdapterListing, APrinterPortThatWasTheAdapterMeantSaysRunWithPUsb) {
  const Hint cases[] = {
      {"/dev/parport0", ENOENT, true, "no printer port here, but an FTDI USB adapter is plugged in: run with -p usb"},
      {"/dev/parport0", ENOENT, false, ""},
      {"/dev/parport0", EACCES, true, ""},
      {"/dev/ttyUSB0", ENOTTY, true, "that is the serial driver's node of the USB adapter: run with -p usb"},
      {"/dev/ttyUSB0", ENOTTY, false, ""},
      {"USB", ENOENT, false, "the USB adapter is named in small letters: run with -p usb (or -p usb:SERIAL)"},
      {"USB:FT9XK2", ENOENT, true, "the USB adapter is named in small letters: run with -p usb (or -p usb:SERIAL)"},
  };
  for (const Hint& c : cases) {
    // The error is built by hand, so no port is opened and the row alone decides the outcome.
    PortError e{c.port, "open failed", c.error, PortError::Step::open};
    EXPECT_EQ(usb_adapter_hint(c.port, e, c.plugged).value_or(""), c.advice) << c.port << " " << c.error;
  }
}

}  // namespace
}  // namespace qm::test
