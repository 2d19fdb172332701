// SPDX-License-Identifier: GPL-2.0-or-later
// A port that cannot be used is told with what to do about it: each error
// the port seam can give, and the advice the agent reads in the message area.
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>

#include "control/pager_commands.h"
#include "link/port_message.h"
#include "platform/cradle/ppdev_advice.h"
#include "support/link_fixture.h"

namespace qm::test {
namespace {

// Gives one error: at the claim, or as a fault after a claim that worked.
class RefusingPort : public PrinterPort {
 public:
  explicit RefusingPort(PortError e) : error_(std::move(e)) {}
  std::string device() const override { return error_.device; }
  std::optional<PortError> claim() override {
    if (error_.step == PortError::Step::transfer) return std::nullopt;
    return error_;
  }
  void release() override {}
  void write_data(uint8_t) override {}
  uint8_t read_status() override { return 0; }
  std::optional<PortError> fault() const override {
    if (error_.step == PortError::Step::transfer) return error_;
    return std::nullopt;
  }

 private:
  PortError error_;
};

struct Refusal {
  const char* name;
  PortError error;
  const char* row20;
  const char* row21;
  friend void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }
};

using Step = PortError::Step;
const DeviceAccess kLpMayWrite{"root", "lp", true};
const DeviceAccess kOnlyRoot{"root", "lp", false};
constexpr const char* kLoadPpdev = "no such device: load the ppdev module (modprobe ppdev),";
constexpr const char* kOrSimulate = "or run with --sim FILE";

PortError refused(int err, Step step, std::optional<DeviceAccess> access = {}, bool lp = false,
                  std::string reason = "") {
  PortError e{"/dev/parport0", std::move(reason), err, step, std::move(access), lp};
  e.advice = ppdev_advice(e);  // as the ppdev port gives it
  return e;
}

class PortAdvice : public LinkTest, public ::testing::WithParamInterface<Refusal> {};

// In red in the message area, with the error beep; the image unchanged.
TEST_P(PortAdvice, SaysWhatToDo) {
  const Refusal& c = GetParam();
  RefusingPort port(c.error);
  r.pf.lpt[0] = r.st.Lpt_addr[0] = &port;
  auto image = r.st.block;
  run_with_key(getepr);
  const char* title = c.error.step == Step::transfer ? "The printer port failed during transfer  !"
                                                     : "Cannot use the printer port  !";
  EXPECT_TRUE(line_is(18, 13, title, 0x04)) << r.row(18);
  EXPECT_TRUE(line_is(19, 13, "/dev/parport0", 0x04)) << r.row(19);
  auto rest_of_row = [&](int y, const std::string& s) { return r.text(13, y, 58) == s + std::string(58 - s.size(), ' '); };
  EXPECT_TRUE(rest_of_row(20, c.row20)) << r.row(20);
  EXPECT_TRUE(rest_of_row(21, c.row21)) << r.row(21);
  for (int y = 18; y <= 22; ++y) EXPECT_TRUE(r.attr_run(9, y, 62, 0x04)) << y;
  EXPECT_TRUE(line_is(22, 25, "Press any  key  to continue ...", 0x04));
  ASSERT_FALSE(r.tones().empty());
  EXPECT_EQ(r.tones(), error_beep_at(r.tones()[0].first));
  EXPECT_EQ(r.st.block, image);
  faulty_bus = true;  // nothing behind the port to see the bus
}

INSTANTIATE_TEST_SUITE_P(
    Link, PortAdvice,
    ::testing::Values(
        Refusal{"NoDeviceNode", refused(ENOENT, Step::open), kLoadPpdev, kOrSimulate},
        Refusal{"NoDriverBehindTheNode", refused(ENODEV, Step::open), kLoadPpdev, kOrSimulate},
        Refusal{"NoPortBehindTheNode", refused(ENXIO, Step::open), kLoadPpdev, kOrSimulate},
        Refusal{"DeniedGroupMayWrite", refused(EACCES, Step::open, kLpMayWrite),
                "permission denied: the user needs to be in group lp", ""},
        Refusal{"DeniedOnlyTheOwnerMayWrite", refused(EACCES, Step::open, kOnlyRoot),
                "permission denied: only root may open it", ""},
        Refusal{"DeniedOwnerUnknown", refused(EPERM, Step::open), "permission denied", ""},
        Refusal{"ClaimRefusedLpLoaded", refused(ENXIO, Step::claim, {}, true),
                "in use by another driver (lp?): unload it (modprobe -r lp)", ""},
        Refusal{"ClaimBusyLpLoaded", refused(EBUSY, Step::claim, {}, true),
                "in use by another driver (lp?): unload it (modprobe -r lp)", ""},
        Refusal{"ClaimRefusedNoLp", refused(ENXIO, Step::claim), "in use by another program", ""},
        Refusal{"ClaimBusyNoLp", refused(EBUSY, Step::claim), "in use by another program", ""},
        Refusal{"NotAPrinterPort", refused(ENOTTY, Step::claim), "not a printer port device", ""},
        // Any other error, in the system's words.
        Refusal{"OtherErrorsVerbatim",
                refused(EIO, Step::open, {}, false, "open: Input/output error"), "open: Input/output error", ""},
        Refusal{"UnpluggedMidTransfer", refused(ENODEV, Step::transfer), "no such device", ""},
        Refusal{"ANonSystemReason", refused(0, Step::open, {}, false, "not a pager file (it must hold 48 bytes)"),
                "not a pager file (it must hold 48 bytes)", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The same trouble on one line, as the production commands print it: the
// system's words where the port has none of its own, and the advice after.
TEST(PortTroubleLine, SaysTheWordsAndTheAdvice) {
  EXPECT_EQ(port_trouble_line({"/dev/parport0", "", EACCES, PortError::Step::open, std::nullopt, false,
                               "join the lp group"}),
            "/dev/parport0: Permission denied (join the lp group)");
  EXPECT_EQ(port_trouble_line({"usb:A1", "the adapter stopped answering", 0, PortError::Step::transfer}),
            "usb:A1: the adapter stopped answering");
  EXPECT_EQ(port_trouble_line({"usb:A1", "", 0, PortError::Step::transfer, std::nullopt, false, "plug it in again"}),
            "usb:A1: plug it in again");
}

}  // namespace
}  // namespace qm::test
