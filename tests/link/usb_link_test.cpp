// SPDX-License-Identifier: GPL-2.0-or-later
// The cradle on a USB bit-bang adapter against the printer port, side by
// side: the read, verify and programming tests run on either cradle on
// their own; here one run on each must end with every screen cell, the
// station's state and the pager the same, and the pager must see the same
// line states, each held at least as long.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "bus/bus_trace.h"
#include "image/fields.h"
#include "control/pager_commands.h"
#include "support/link_rig.h"
#include "support/pager_bytes.h"

namespace qm::test {
namespace {

using std::chrono::nanoseconds;

struct Scenario {
  const char* name;
  std::function<void(Station&, SimulatedPager&)> prepare;
  void (*run)(Station&);
};
void PrintTo(const Scenario& c, std::ostream* os) { *os << c.name; }

// What a user and the pager are left with.
struct Outcome {
  std::vector<std::string> rows;
  std::vector<uint8_t> attrs;
  WorkingBlock block;
  ReadBack old_16;
  Notice flag1;
  int m1;
  SimulatedPager::Memory memory;
  std::vector<unsigned> tones;
  size_t bells;
};

template <class R>
Outcome run_on(R& r, const Scenario& c) {
  r.st.flagc = r.st.flagm = Increase::on;
  c.prepare(r.st, r.pager);
  r.keys.press(key::kEnter);
  r.run([&] { c.run(r.st); });
  Outcome o{{}, {}, r.st.block, r.st.old_16, r.st.flag1, r.st.m1, r.pager.memory(), {}, r.bell_ms().size()};
  for (int y = 1; y <= 25; ++y) {
    o.rows.push_back(r.row(y));
    for (int x = 1; x <= 80; ++x) o.attrs.push_back(r.attr(x, y));
  }
  for (auto& [ms, hz] : r.tones()) o.tones.push_back(hz);
  return o;
}

void with_agent(SimulatedPager& p, uint8_t code) {
  auto m = SimulatedPager::kFactoryMemory;
  m[kPagerAgentByte] = code;
  p.set_memory(m);
}

class UsbLink : public ::testing::TestWithParam<Scenario> {};

TEST_P(UsbLink, EndsAsOnThePrinterPort) {
  PagerRig lpt;
  UsbRig usb;
  Outcome a = run_on(lpt, GetParam());
  Outcome b = run_on(usb, GetParam());
  EXPECT_EQ(b.rows, a.rows);
  EXPECT_EQ(b.attrs, a.attrs);
  EXPECT_EQ(b.block, a.block);
  EXPECT_EQ(b.old_16, a.old_16);
  EXPECT_EQ(b.flag1, a.flag1);
  EXPECT_EQ(b.m1, a.m1);
  EXPECT_EQ(b.memory, a.memory);
  EXPECT_EQ(b.tones, a.tones);
  EXPECT_EQ(b.bells, a.bells);
  EXPECT_EQ(usb.pager.protocol_errors(), std::vector<std::string>{});
  ASSERT_TRUE(usb.pager.shortest_interval());
  EXPECT_GE(*usb.pager.shortest_interval(), std::chrono::milliseconds(1));
  EXPECT_EQ(usb.usb.overruns(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Link, UsbLink,
    ::testing::Values(
        Scenario{"ReadOwnPager", [](Station&, SimulatedPager& p) { with_agent(p, kAgent); }, getepr},
        Scenario{"ReadRefusesAnotherAgent", [](Station&, SimulatedPager& p) { with_agent(p, 0x33); }, getepr},
        Scenario{"ReadEmptyCradle", [](Station&, SimulatedPager& p) { p.set_cradle_empty(true); }, getepr},
        Scenario{"VerifyRight",
                 [](Station& st, SimulatedPager& p) {
                   with_agent(p, kAgent);
                   auto m = p.memory();
                   size_t k = 0;
                   for (int i = 0; i < kImageBytes; ++i)
                     if (in_pager_part(i)) st.block[size_t(i)] = m[k++];
                 },
                 getepr1},
        Scenario{"VerifyError", [](Station&, SimulatedPager& p) { with_agent(p, kAgent); }, getepr1},
        Scenario{"ProgramStepsCapcodes", [](Station&, SimulatedPager& p) { with_agent(p, 0x33); }, outepr},
        Scenario{"ProgramFails", [](Station&, SimulatedPager& p) { p.set_writes_fail(true); }, outepr}),
    [](const auto& info) { return std::string(info.param.name); });

// The line states the pager sees, each with how long it stood.
struct Held {
  uint8_t value;
  nanoseconds for_;
};

std::vector<Held> line_states(const std::vector<SimulatedPager::Write>& writes, nanoseconds end) {
  std::vector<Held> held;
  for (size_t i = 0; i < writes.size(); ++i) {
    if (!held.empty() && held.back().value == writes[i].value) continue;  // the lines did not move
    size_t j = i + 1;
    while (j < writes.size() && writes[j].value == writes[i].value) ++j;
    held.push_back({writes[i].value, (j < writes.size() ? writes[j].at : end) - writes[i].at});
  }
  return held;
}

TEST(UsbLink, ThePagerSeesTheSameLineStatesHeldAtLeastAsLong) {
  PagerRig lpt;
  UsbRig usb;
  lpt.keys.press(key::kEnter);
  usb.keys.press(key::kEnter);
  lpt.run([&] { outepr(lpt.st); });
  usb.run([&] { outepr(usb.st); });
  auto a = line_states(lpt.pager.writes(), lpt.clock.now());
  auto b = line_states(usb.pager.writes(), usb.clock.now());
  ASSERT_EQ(a.size(), b.size());
  nanoseconds byte{static_cast<int64_t>(1e9 / *usb.usb_port.byte_rate())};
  for (size_t i = 0; i + 1 < a.size(); ++i) {
    ASSERT_EQ(b[i].value, a[i].value) << i;
    // A write-phase state is held by the station's waits; a read-phase one
    // at least one byte of the adapter, longer than a printer port's step.
    if (a[i].for_ > nanoseconds(0))
      ASSERT_GE(b[i].for_, a[i].for_) << i;
    else
      ASSERT_GE(b[i].for_, byte - nanoseconds(1)) << i;
  }
}

TEST(UsbLink, AChipFasterThanItsDatasheetStillHoldsEveryWaitInFull) {
  UsbRig usb;
  usb.usb.revision_factor = 2.5;
  usb.keys.press(key::kEnter);
  usb.run([&] { outepr(usb.st); });
  EXPECT_EQ(usb.text(25, 18, 27), "Program data is complete  !");
  EXPECT_GE(*usb.pager.shortest_interval(), std::chrono::milliseconds(1));
  // Its rate follows the divisor: measured, it sets the holds.
  EXPECT_GE(*usb.usb_port.byte_rate(), usb.usb.byte_rate());
  EXPECT_LT(*usb.usb_port.byte_rate(), usb.usb.byte_rate() * 1.08);
}

}  // namespace
}  // namespace qm::test

namespace qm::test {
namespace {

struct Lines : TraceWriter {
  void line(std::string_view text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

// The events column of the access lines; the times are each port's own.
std::vector<std::string> events(const Lines& out) {
  std::vector<std::string> e;
  for (auto& l : out.lines)
    if (l[0] != '#' && l[0] != '=' && l.size() > 24 && l.compare(0, 8, "      us") != 0) e.push_back(l.substr(24));
  return e;
}

TEST(UsbLink, TheTraceDecodesTheSameEventsOnEitherPort) {
  PagerRig lpt;
  UsbRig usb;
  Lines a, b;
  BusTrace on_lpt(lpt.pager, lpt.clock, a), on_usb(usb.usb_port, usb.clock, b);
  lpt.pf.lpt[0] = lpt.st.Lpt_addr[0] = &on_lpt;
  usb.pf.lpt[0] = usb.st.Lpt_addr[0] = &on_usb;
  lpt.run([&] { getepr(lpt.st); });
  usb.run([&] { getepr(usb.st); });
  ASSERT_EQ(usb.st.flag1, Notice::pager_read);
  EXPECT_EQ(events(b), events(a));
  EXPECT_GT(events(a).size(), 200u);
  EXPECT_EQ(b.lines.back().rfind("== end of transaction 1 after ", 0), 0u);
}

}  // namespace
}  // namespace qm::test
