// SPDX-License-Identifier: GPL-2.0-or-later
// Transfers take exactly the sum of their bus waits.
#include <gtest/gtest.h>

#include "bus/rows.h"
#include "support/link_fixture.h"

namespace qm::test {
namespace {

// run gets the rig for its buffers and an open bus to call one transfer on; ms is the exact
// simulated time it must take.
struct Timing {
  const char* name;
  std::function<void(PagerRig&, Bus&)> run;
  double ms;
};
void PrintTo(const Timing& c, std::ostream* os) { *os << c.name; }

class RowTiming : public LinkTest, public ::testing::WithParamInterface<Timing> {};

TEST_P(RowTiming, LastsTheSumOfItsWaits) {
  // Both clock readings lie outside on_bus, so time spent opening or closing the transaction would
  // count as well.
  double t0 = r.now_ms();
  r.on_bus([&](Bus& bus) { GetParam().run(r, bus); });
  EXPECT_EQ(r.now_ms() - t0, GetParam().ms);
  EXPECT_EQ(r.pager.writes().back().value, 0x1C);  // a transaction rests at 0x1C
}

// A whole transfer is eight rows plus 31 ms in either direction: 8 * 438 + 31 = 3535 and 8 * 402 +
// 31 = 3247.
INSTANTIATE_TEST_SUITE_P(
    Link, RowTiming,
    ::testing::Values(Timing{"RowRead", [](PagerRig& p, Bus& b) { row_read(b, p.st.old_16, 3); }, 438},
                      Timing{"RowWrite", [](PagerRig& p, Bus& b) { row_write(b, p.st.image(), 3); }, 402},
                      Timing{"PagerRead", [](PagerRig& p, Bus& b) { pager_read(b, p.st.old_16); }, 3535},
                      Timing{"PagerWrite", [](PagerRig& p, Bus& b) { pager_write(b, p.st.image()); }, 3247}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::test
