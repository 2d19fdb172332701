// SPDX-License-Identifier: GPL-2.0-or-later
// The adapter's byte rate as the claim confirms it, and the stream that
// follows, through LibftdiChip on the stand-in: chips far faster than
// documented, round trips of 2 ms, a slow link, a host that wakes late,
// bytes stretched one way, a chip whose rate ignores the divisor and a
// link too slow for any baud rate. A rate is never taken below the chip's,
// every hold is at least as long as asked, and the chip is kept fed: a
// run takes little more than its waits.
#include <gtest/gtest.h>

#include "ftdi_standin/standin_rig.h"
#include "control/pager_commands.h"
#include "support/link_rig.h"
#include "support/pager_bytes.h"

namespace qm::test {
namespace {

using std::chrono::milliseconds;

// Sums the waits a run asks of its port.
struct HoldsCounted : ProxyPort {
  using ProxyPort::ProxyPort;
  void hold(unsigned ms, Platform& host) override {
    held_ms += ms;
    ProxyPort::hold(ms, host);
  }
  double held_ms = 0;
};

struct Link {
  const char* name;
  int type;
  double clock_factor;
  std::function<void(standin::Device&)> make;
  double ratio;  // the run's time against its waits, at most
};
void PrintTo(const Link& c, std::ostream* os) { *os << c.name; }

std::string message(const Rig& r) {
  std::string reason = r.text(13, 20, 58), more = r.text(13, 21, 58);
  while (!reason.empty() && reason.back() == ' ') reason.pop_back();
  while (!more.empty() && more.back() == ' ') more.pop_back();
  return more.empty() ? reason : reason + " " + more;
}

// The time a programming run takes apart from its waits, on the printer
// port, where each wait is its own length.
double lpt_overhead_ms() {
  static double overhead = [] {
    PagerRig r;
    r.pager_with_agent(kAgent);
    HoldsCounted counted(r.port);
    r.pf.lpt[0] = r.st.Lpt_addr[0] = &counted;
    double t0 = r.now_ms();
    r.keys.press(key::kEnter);
    r.run([&] { outepr(r.st); });
    return r.now_ms() - t0 - counted.held_ms;
  }();
  return overhead;
}

class UsbRate : public ::testing::TestWithParam<Link> {};

TEST_P(UsbRate, IsNeverTakenBelowTheChipsAndKeepsItFed) {
  const Link& c = GetParam();
  StandinRig r(c.type, c.clock_factor, c.type == kFT232R ? 0.04 : 0.0);
  if (c.make) c.make(r.device);
  auto m = SimulatedPager::kFactoryMemory;
  m[kPagerAgentByte] = kAgent;
  r.pager.set_memory(m);
  ASSERT_FALSE(r.port.claim());
  r.port.release();
  // The chip's mean rate, its stretched bytes included.
  double mean_factor = 1;
  for (auto& s : r.device.model.stretches) mean_factor += s.share * (s.factor - 1);
  EXPECT_GE(*r.port.byte_rate(), r.device.model.byte_rate() / mean_factor);

  HoldsCounted counted(r.port);
  r.pf.lpt[0] = r.st.Lpt_addr[0] = &counted;
  double t0 = r.now_ms();
  r.keys.press(key::kEnter);
  r.run([&] { outepr(r.st); });
  EXPECT_EQ(r.text(25, 18, 27), "Program data is complete  !");
  EXPECT_EQ(r.pager.protocol_errors(), std::vector<std::string>{});
  EXPECT_GE(*r.pager.shortest_interval(), milliseconds(1));
  double ratio = (r.now_ms() - t0 - lpt_overhead_ms()) / counted.held_ms;
  EXPECT_LE(ratio, c.ratio) << "baud " << r.port.baudrate() << ", " << *r.port.byte_rate() << " bytes/s";
}

void round_trip_2ms(standin::Device& d) { d.model.link_delay_ns = 1e6; }

INSTANTIATE_TEST_SUITE_P(
    Standin, UsbRate,
    ::testing::Values(
        Link{"FT232RAt64x", kFT232R, 1.0, nullptr, 1.05},
        Link{"FT232HAt80x", kFT232H, 1.0, nullptr, 1.02},
        Link{"FT232RAt128x", kFT232R, 2.0, nullptr, 1.08},
        Link{"FT232RAt256x", kFT232R, 4.0, nullptr, 1.08},
        Link{"FT232HAt128x", kFT232H, 1.6, nullptr, 1.06},
        Link{"FT232HAt256x", kFT232H, 3.2, nullptr, 1.06},
        Link{"FT232RAt256xWith2msRoundTrips", kFT232R, 4.0, round_trip_2ms, 1.08},
        Link{"FT232HAt256xWith2msRoundTrips", kFT232H, 3.2, round_trip_2ms, 1.06},
        // A busy hub: only a sixteenth of the first baud rate is carried
        // both ways; the holds are counted at it, and each step of the
        // lines is a long byte.
        Link{"FT232ROnA40kBLink", kFT232R, 1.0, [](standin::Device& d) { d.model.link_bytes_per_s = 40e3; }, 1.2},
        // One byte in twenty half as long again, one in a thousand twice:
        // the mean is 2.6 % longer than a byte without them, inside the
        // margin.
        Link{"FT232RWithStretchedBytes", kFT232R, 1.0,
             [](standin::Device& d) { d.model.stretches = {{0.05, 1.5}, {0.001, 2.0}}; }, 1.08}),
    [](const auto& info) { return std::string(info.param.name); });

// A host that wakes 3 ms late now and then starves the measures it falls
// in and the stream: the rate stays the chip's, the holds whole.
TEST(UsbRate, AHostThatWakesLateTakesNoRateBelowTheChips) {
  for (long every : {5L, 17L, 40L}) {
    StandinRig r(kFT232R, 2.0, 0.04);
    standin::usb().late_every = every;
    standin::usb().late_ns = 3e6;
    auto m = SimulatedPager::kFactoryMemory;
    m[kPagerAgentByte] = kAgent;
    r.pager.set_memory(m);
    r.keys.press(key::kEnter);
    r.run([&] { outepr(r.st); });
    EXPECT_EQ(r.text(25, 18, 27), "Program data is complete  !") << every;
    EXPECT_GE(*r.port.byte_rate(), r.device.model.byte_rate()) << every;
    EXPECT_GE(*r.pager.shortest_interval(), milliseconds(1)) << every;
  }
}

// A host away 25 ms now and then, longer than the reads in flight cover:
// the chip stalls in the measures it falls in, at any baud rate alike, so
// the rate still doubles. The reads' gaps tell it: the adapter is used at
// the chip's rate, or not at all, saying why.
TEST(UsbRate, AHostAwayLongerThanTheReadsCoverTakesNoRateBelowTheChips) {
  int used = 0, refused = 0;
  for (long every : {60L, 150L, 400L}) {
    StandinRig r(kFT232R, 4.0, 0.04);
    standin::usb().late_every = every;
    standin::usb().late_ns = 25e6;
    if (auto e = r.port.claim()) {
      EXPECT_EQ(e->advice, "the adapter's rate could not be confirmed: the computer was too busy to follow it; "
                           "close other programs")
          << every;
      ++refused;
      continue;
    }
    ++used;
    EXPECT_GE(*r.port.byte_rate(), r.device.model.byte_rate()) << every;
  }
  EXPECT_GT(used, 0);
  EXPECT_GT(refused, 0);
}

// Each step down the baud rates is measured in full: on a link that
// carries only the lowest, the rate is confirmed there.
TEST(UsbRate, TheLowestStepIsMeasuredAndConfirmed) {
  StandinRig r(kFT232R);
  r.device.model.link_bytes_per_s = 25e3;
  ASSERT_FALSE(r.port.claim());
  EXPECT_EQ(r.port.baudrate(), 1563 / 16);
  EXPECT_GE(*r.port.byte_rate(), r.device.model.byte_rate());
}

struct Unconfirmed {
  const char* name;
  int type;
  std::function<void(standin::Device&)> make;
  const char* advice;
};
void PrintTo(const Unconfirmed& c, std::ostream* os) { *os << c.name; }

class UsbRateUnconfirmed : public ::testing::TestWithParam<Unconfirmed> {};

// Past the lowest step the adapter is not used: counting the holds from a
// guess at the chip's speed would make them short on a faster chip.
TEST_P(UsbRateUnconfirmed, RefusesTheAdapterAndSaysWhy) {
  const Unconfirmed& c = GetParam();
  StandinRig r(c.type);
  c.make(r.device);
  auto memory = r.pager.memory();
  r.keys.press(key::kEnter);
  r.run([&] { outepr(r.st); });
  EXPECT_EQ(r.text(13, 18, 29), "Cannot use the USB adapter  !");
  EXPECT_EQ(message(r), std::string("the adapter's rate could not be confirmed: ") + c.advice);
  EXPECT_EQ(r.pager.memory(), memory);
  EXPECT_FALSE(r.device.open);
  EXPECT_EQ(r.device.mode_at_close, 0);
  // The H chips stay on the 120 MHz divisor path.
  if (c.type != kFT232R) {
    EXPECT_GE(r.device.lowest_baud_asked, 184);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Standin, UsbRateUnconfirmed,
    ::testing::Values(
        Unconfirmed{"FT232RRateIgnoresTheDivisor", kFT232R, [](standin::Device& d) { d.model.fixed_rate = 100e3; },
                    "its byte rate ignores the baud rate; use another adapter"},
        Unconfirmed{"FT232HRateIgnoresTheDivisor", kFT232H, [](standin::Device& d) { d.model.fixed_rate = 100e3; },
                    "its byte rate ignores the baud rate; use another adapter"},
        Unconfirmed{"LinkTooSlowForAnyStep", kFT232R, [](standin::Device& d) { d.model.link_bytes_per_s = 8e3; },
                    "the USB link is too slow; use another USB port, not a hub"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::test
