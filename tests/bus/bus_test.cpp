// SPDX-License-Identifier: GPL-2.0-or-later
// The bus layer: exact data-register sequences, their 1 ms pacing, and how
// R_byte turns status bit 3 into bits.
#include <gtest/gtest.h>

#include "bus/bus.h"
#include "support/link_rig.h"

namespace qm::test {
namespace {

using Values = std::vector<uint8_t>;

Values values(const std::vector<SimulatedPager::Write>& writes) {
  Values v;
  for (auto& w : writes) v.push_back(w.value);
  return v;
}

double ms(std::chrono::nanoseconds t) { return std::chrono::duration<double, std::milli>(t).count(); }

Values repeat(const Values& group, int times) {
  Values v;
  for (int i = 0; i < times; ++i) v.insert(v.end(), group.begin(), group.end());
  return v;
}

// Bit 1 carries the data inverted, clear for a 1 and set for a 0, while bit 0 goes 1, 0, 1 for one
// clock pulse.
const Values kOne{0x1D, 0x1C, 0x1D};
const Values kZero{0x1F, 0x1E, 0x1F};

Values byte_values(uint8_t b) {
  Values v;
  // Highest bit first; the loop ends when the shift has pushed the bit out of the eight-bit d.
  for (uint8_t d = 0x80; d; d >>= 1) {
    const Values& bit = (b & d) ? kOne : kZero;
    v.insert(v.end(), bit.begin(), bit.end());
  }
  v.insert(v.end(), kZero.begin(), kZero.end());  // ninth clock, data low
  return v;
}

struct ByteCase {
  uint8_t byte;
  Values expected;
};
// GoogleTest finds this by its name and prints it for a failed case; the int keeps the byte from
// being printed as a character.
void PrintTo(const ByteCase& c, std::ostream* os) { *os << "byte " << int(c.byte); }

class WByte : public ::testing::TestWithParam<ByteCase> {};

TEST_P(WByte, ExactSequenceEachFollowedBy1ms) {
  PagerRig r;
  double t0 = r.now_ms();
  r.on_bus([&](Bus& bus) { W_byte(bus, GetParam().byte); });
  const auto& writes = r.pager.writes();
  EXPECT_EQ(values(writes), GetParam().expected);
  // Nine clocks of three writes each. The assertion stops the test before the times of a wrong
  // sequence are compared.
  ASSERT_EQ(writes.size(), 27u);
  for (size_t i = 0; i < writes.size(); ++i)
    EXPECT_EQ(ms(writes[i].at), t0 + double(i)) << i;
  // Write i comes i ms after the start, so the last is at 26 ms and the wait that follows it makes
  // 27.
  EXPECT_EQ(r.now_ms() - t0, 27.0);
}

INSTANTIATE_TEST_SUITE_P(
    Bus, WByte,
    ::testing::Values(
        // The address byte 0x4E, bits 0 1 0 0 1 1 1 0, then the ninth clock.
        ByteCase{0x4E, {0x1F, 0x1E, 0x1F, 0x1D, 0x1C, 0x1D, 0x1F, 0x1E, 0x1F, 0x1F, 0x1E, 0x1F, 0x1D, 0x1C,
                        0x1D, 0x1D, 0x1C, 0x1D, 0x1D, 0x1C, 0x1D, 0x1F, 0x1E, 0x1F, 0x1F, 0x1E, 0x1F}},
        ByteCase{0x00, repeat(kZero, 9)},
        ByteCase{0xFF, [] {
                   // Even after eight 1 bits the ninth clock holds the data low, so this is not
                   // nine times kOne.
                   Values v = repeat(kOne, 8);
                   v.insert(v.end(), kZero.begin(), kZero.end());
                   return v;
                 }()}),
    [](const auto& info) {
      const char* digits = "0123456789ABCDEF";
      // Test names may hold only letters, digits and underscores; 0x4E gives "Byte4E".
      return std::string("Byte") + digits[info.param.byte >> 4] + digits[info.param.byte & 15];
    });

TEST(Bus, ByteWritesUseOnlyTheFourClockAndDataValues) {
  PagerRig r;
  r.on_bus([&](Bus& bus) {
    // An eight-bit counter would wrap to 0 after 255 and the loop would not end.
    for (int b = 0; b < 256; ++b) W_byte(bus, static_cast<uint8_t>(b));
  });
  for (auto& w : r.pager.writes()) EXPECT_TRUE(w.value >= 0x1C && w.value <= 0x1F) << int(w.value);
}

TEST(Bus, StartAndStopConditionsAndTheValueTheyLeave) {
  PagerRig r;
  double t0 = r.now_ms();
  r.on_bus([&](Bus& bus) { startw(bus); });
  // Both lines are high, then the data falls while the clock is high, which is the start
  // condition, then the clock goes low.
  Values expected{0x1C, 0x1E, 0x1F};
  auto address = byte_values(0x4E);
  expected.insert(expected.end(), address.begin(), address.end());
  EXPECT_EQ(values(r.pager.writes()), expected);
  // Three writes for the start and 27 for the byte, each with its 1 ms, and the extra one: 31.
  EXPECT_EQ(r.now_ms() - t0, 31.0);  // the extra 1 ms after the address byte
  EXPECT_EQ(r.pager.writes().back().value, 0x1F);

  t0 = r.now_ms();
  r.on_bus([&](Bus& bus) { startr(bus); });
  Values after_start = values(r.pager.writes());
  // Drops the three writes of the start condition, leaving the address byte with its read bit set.
  // The log is expected to hold this run's writes only.
  after_start.erase(after_start.begin(), after_start.begin() + 3);
  EXPECT_EQ(after_start, byte_values(0x4F));
  EXPECT_EQ(r.now_ms() - t0, 31.0);

  t0 = r.now_ms();
  r.on_bus([&](Bus& bus) { stop(bus); });
  // The data line rises while the clock stays high: the stop condition.
  EXPECT_EQ(values(r.pager.writes()), (Values{0x1E, 0x1C}));
  EXPECT_EQ(r.now_ms() - t0, 2.0);
}

struct StatusCase {
  const char* name;
  Values status;
  uint8_t expected;
};
void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class RByte : public ::testing::TestWithParam<StatusCase> {};

// The other status lines carry noise: only bit 3 may count.
TEST_P(RByte, InvertedBit3MsbFirstWithoutWaits) {
  Rig rig;
  ScriptedStatusPort port;
  port.status = GetParam().status;
  Bus bus{port, rig.pf};
  EXPECT_EQ(R_byte(bus), GetParam().expected);
  // One status read for each bit, no more.
  EXPECT_EQ(port.reads, 8u);
  // One write, then a pair for each bit: 17 in all.
  Values expected{0xFD};
  for (int i = 0; i < 8; ++i) expected.insert(expected.end(), {0xFC, 0xFD});
  EXPECT_EQ(port.writes, expected);
  EXPECT_EQ(rig.now_ms(), 0.0);
}

// Bit 3 low counts as 1. In the alternating case it is 1, 0, 1, 0, 1, 0, 1, 0, which inverts to
// 01010101, or 0x55. 0xF7 has every bit but the third set and 0x08 only that one, so reading a
// wrong line would change the result.
INSTANTIATE_TEST_SUITE_P(Bus, RByte,
                         ::testing::Values(StatusCase{"AllLow", Values(8, 0xF7), 0xFF},
                                           StatusCase{"AllHigh", Values(8, 0x08), 0x00},
                                           StatusCase{"Alternating",
                                                      {0x0F, 0xF0, 0x08, 0x07, 0xFF, 0x00, 0x8B, 0x74},
                                                      0x55}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::test
