// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// GoogleTest fixtures for the pager link: a PagerRig, and after every test
// the simulated pager's word that the bus was driven properly (and, on a USB
// adapter, that the chip never had more than it can hold). CradleTest
// runs a test on either kind of port.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "support/link_rig.h"

namespace qm::test {

class LinkTest : public ::testing::Test {
 protected:
  explicit LinkTest(Cradle cradle = Cradle::printer_port) : r(cradle) {}

  void TearDown() override {
    if (faulty_bus) return;
    EXPECT_EQ(r.pager.protocol_errors(), std::vector<std::string>{});
    if (auto s = r.pager.shortest_interval()) {
      EXPECT_GE(*s, std::chrono::milliseconds(1));
    }
    // More than the chip can hold would stall a real adapter's writes.
    if (auto* usb = r.adapter()) {
      EXPECT_EQ(usb->overruns(), 0);
    }
  }

  // Runs a transaction with one key queued for its result message.
  void run_with_key(void (*transaction)(Station&)) {
    r.keys.press(key::kEnter);
    r.run([&] { transaction(r.st); });
    EXPECT_EQ(r.keys.pending(), 0u);
  }

  // Rows 18 to 22 as (text, attribute) checks are easier on whole lines.
  bool line_is(int row, int col, const std::string& text, uint8_t attr) const {
    return r.text(col, row, static_cast<int>(text.size())) == text &&
           r.attr_run(col, row, static_cast<int>(text.size()), attr);
  }

  // A transfer from `from` to `to` (virtual ms) takes exactly its bus waits
  // on a printer port, whose host clock makes every hold; an adapter's
  // stream takes its own time, never less.
  void expect_transfer_took(double from, double to, double waits_ms) const {
    if (r.cradle == Cradle::printer_port)
      EXPECT_EQ(to - from, waits_ms);
    else
      EXPECT_GE(to - from, waits_ms);
  }

  // Virtual times to the microsecond: on an adapter they are not whole
  // milliseconds, and sums of them round.
  static void expect_ms(double actual, double expected) { EXPECT_NEAR(actual, expected, 1e-3); }
  void expect_error_beep_at(double t0) const {
    auto want = error_beep_at(t0), got = r.tones();
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      expect_ms(got[i].first, want[i].first);
      EXPECT_EQ(got[i].second, want[i].second) << i;
    }
  }

  PagerRig r;
  bool faulty_bus = false;  // a test that misuses the bus on purpose sets it
};

inline const auto kBothCradles = ::testing::Values(Cradle::printer_port, Cradle::usb_adapter);

// A test on either cradle: Param is the Cradle, or a tuple of the Cradle and
// the test's own case (use ::testing::Combine(kBothCradles, cases)).
template <class Param = Cradle>
class CradleTest : public ::testing::WithParamInterface<Param>, public LinkTest {
 protected:
  CradleTest() : LinkTest(cradle_of(this->GetParam())) {}

  // The test's own case, beside the cradle.
  static const auto& the_case() { return std::get<1>(CradleTest::GetParam()); }


 public:
  // "PrinterPort" or "UsbAdapter", then the case's own name if it has one.
  static std::string name(const ::testing::TestParamInfo<Param>& info) {
    if constexpr (std::is_same_v<Param, Cradle>)
      return cradle_name(info.param);
    else
      return cradle_name(std::get<0>(info.param)) + "_" + std::string(std::get<1>(info.param).name);
  }

 private:
  static Cradle cradle_of(Cradle c) { return c; }
  template <class Case>
  static Cradle cradle_of(const std::tuple<Cradle, Case>& p) { return std::get<0>(p); }
};

}  // namespace qm::test
