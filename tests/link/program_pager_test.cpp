// SPDX-License-Identifier: GPL-2.0-or-later
// outepr (SPACE) against the simulated pager: the write, the read back, the
// results and the capcode steps.
#include <gtest/gtest.h>

#include "image/fields.h"
#include "control/pager_commands.h"
#include "support/link_fixture.h"
#include "support/pager_bytes.h"

namespace qm::test {
namespace {

constexpr double kWriteMs = 3247;         // pager write
constexpr double kReadMs = 3535;          // check phase
constexpr double kResultMs = kWriteMs + kReadMs;

// A pager of nobody's in the cradle.
template <class Param = Cradle>
class Programming : public CradleTest<Param> {
 protected:
  void SetUp() override { this->r.pager_with_agent(0); }
};

using Outepr = Programming<>;

TEST_P(Outepr, ProgramsThePagerPartAndReportsCompleteWithBell) {
  set_capcode(r.st.image(), 3, 777777);
  r.st.image()[6] = 0xEE;  // row_spare: never sent
  r.run([&] { outepr(r.st); });

  EXPECT_EQ(r.pager.memory(), r.image_pager_part());
  EXPECT_EQ(r.pager.memory()[kPagerAgentByte], kAgent);  // it now carries the agent's code
  ASSERT_EQ(r.bell_ms().size(), 1u);
  expect_transfer_took(0, r.bell_ms()[0], kResultMs);
  expect_ms(r.now_ms(), r.bell_ms()[0] + 1500);  // then the key read
  EXPECT_TRUE(r.tones().empty());
  for (int y = 18; y <= 22; ++y) EXPECT_TRUE(r.attr_run(9, y, 62, 0x02)) << y;
  EXPECT_TRUE(line_is(18, 9, std::string(16, ' ') + "Program data is complete  !", 0x02));
  EXPECT_TRUE(line_is(20, 25, "Press any  key  to continue ...", 0x02));
  EXPECT_EQ(capcode(r.st.image(), 1), 30018u);  // increase settings are OFF
  EXPECT_EQ(r.st.m1, 0);
}

TEST_P(Outepr, WritesBackAnAgentCodeOfZeroAfterReadingSuchAPager) {
  r.run([&] { getepr(r.st); });
  ASSERT_EQ(get(r.st.image(), field::agent_code), 0u);
  run_with_key(outepr);
  EXPECT_EQ(r.pager.memory()[kPagerAgentByte], 0);
  EXPECT_TRUE(line_is(18, 25, "Program data is complete  !", 0x02));
}

TEST_P(Outepr, ProgressMessagesAndMarksInTurn) {
  ProxyPort proxy(r.port);
  r.pf.lpt[0] = &proxy;
  std::vector<std::string> marks, texts;
  std::vector<std::pair<int, int>> cursor;  // where each message leaves it, at its first write
  proxy.on_write = [&](uint8_t) {
    std::string m = r.text(62, 20, 8), t = r.text(9, 20, 52);
    if (marks.empty() || marks.back() != m) marks.push_back(m);
    if (texts.empty() || texts.back() != t) {
      texts.push_back(t);
      cursor.emplace_back(r.pf.wherex(), r.pf.wherey());
    }
    EXPECT_TRUE(r.attr_run(62, 20, 8, 0x0E));
    EXPECT_EQ(r.text(61, 20, 1) + r.text(70, 20, 1), "\xB3\xB3");
  };
  run_with_key(outepr);

  std::vector<std::string> expected{std::string(8, ' ')};
  for (int n = 1; n <= 8; ++n) expected.push_back(std::string(size_t(n), '\xDD') + std::string(size_t(8 - n), ' '));
  expected.push_back(std::string(8, ' '));
  for (int n = 1; n <= 8; ++n) expected.push_back(std::string(size_t(8 - n), ' ') + std::string(size_t(n), '\xDB'));
  EXPECT_EQ(marks, expected);
  EXPECT_EQ(texts, (std::vector<std::string>{
                       "  Transfer data to pager now , Waiting a moument !  ",
                       "   Verify  data to pager now , Waiting a moument !  ",
                   }));
  // After the progress box's last corner; the verify line leaves it at its end.
  EXPECT_EQ(cursor, (std::vector<std::pair<int, int>>{{71, 21}, {59, 20}}));
  EXPECT_EQ(proxy.claims, 1);
  EXPECT_EQ(proxy.releases, 1);
}

TEST_P(Outepr, KeysTypedDuringTheTransferSatisfyTheResultKeyRead) {
  r.keys.press(ascii_key('x'));
  bool returned = false;
  r.run([&] {
    outepr(r.st);
    returned = true;
  });
  EXPECT_TRUE(returned);
  EXPECT_EQ(r.keys.pending(), 0u);
  ASSERT_EQ(r.bell_ms().size(), 1u);
  expect_ms(r.now_ms(), r.bell_ms()[0] + 1500);
}

// Programming does not look at the pager first: another agent's pager is
// overwritten and then carries this agent's code, and one the station just
// wrote can be written again.
TEST_P(Outepr, OverwritesAnotherAgentsPagerAndCanRedoIt) {
  r.pager_with_agent(0x33);
  run_with_key(outepr);
  EXPECT_EQ(r.pager.memory(), r.image_pager_part());
  EXPECT_EQ(r.pager.memory()[kPagerAgentByte], kAgent);
  EXPECT_TRUE(line_is(18, 25, "Program data is complete  !", 0x02));

  r.st.image()[58] = 0x33;  // as after loading another agent's file
  set_capcode(r.st.image(), 1, 4242);
  for (int n = 0; n < 2; ++n) {
    run_with_key(outepr);
    EXPECT_EQ(r.pager.memory(), r.image_pager_part()) << n;
    EXPECT_TRUE(line_is(18, 25, "Program data is complete  !", 0x02)) << n;
  }
  EXPECT_EQ(r.pager.memory()[kPagerAgentByte], 0x33);
}

TEST_P(Outepr, EmptyCradleFailsAfterTheFullRunStepsNothing) {
  r.pager.set_cradle_empty(true);
  r.st.flagc = r.st.flagm = Increase::on;
  r.st.m1 = 3;
  auto image = r.st.block;
  run_with_key(outepr);

  ASSERT_FALSE(r.tones().empty());
  const double result_ms = r.tones()[0].first;
  expect_transfer_took(0, result_ms, kResultMs);
  expect_error_beep_at(result_ms);
  EXPECT_TRUE(line_is(18, 25, "Program data is failure  !", 0x04));
  EXPECT_TRUE(line_is(20, 25, "Press any  key  to continue ...", 0x04));
  EXPECT_EQ(r.st.block, image);
  EXPECT_EQ(r.st.m1, 3);
  expect_ms(r.now_ms(), result_ms + 700 + 1500);
}

TEST_P(Outepr, ProgramsThePagerOfTheAgentsOwnCode) {
  r.pager_with_agent(kAgent);
  set_capcode(r.st.image(), 4, 99);
  run_with_key(outepr);
  EXPECT_EQ(r.pager.memory(), r.image_pager_part());
  EXPECT_TRUE(line_is(18, 25, "Program data is complete  !", 0x02));
}

INSTANTIATE_TEST_SUITE_P(Write, Outepr, kBothCradles, Outepr::name);

// The printer port's own register writes.
class OuteprOnAPrinterPort : public LinkTest {
 protected:
  void SetUp() override { r.pager_with_agent(0); }
};

TEST_F(OuteprOnAPrinterPort, OnTheBusTheWriteThenTheCheckAndNothingBefore) {
  ProxyPort proxy(r.pager);
  r.pf.lpt[0] = &proxy;
  std::vector<uint8_t> writes;
  proxy.on_write = [&](uint8_t v) { writes.push_back(v); };
  run_with_key(outepr);

  // Lone startw (3 + 27 writes), then row 0's mode select in write mode.
  ASSERT_GE(writes.size(), 60u);
  EXPECT_EQ(std::vector<uint8_t>(writes.begin(), writes.begin() + 3), (std::vector<uint8_t>{0x1C, 0x1E, 0x1F}));
  EXPECT_EQ(std::vector<uint8_t>(writes.begin() + 30, writes.begin() + 33), (std::vector<uint8_t>{0x1C, 0x1E, 0x1F}));
  // 8 row writes of 389 and 8 row reads of 521 register writes, each behind a lone startw.
  EXPECT_EQ(writes.size(), 7340u);
  EXPECT_EQ(r.pager.protocol_errors(), std::vector<std::string>{});
  EXPECT_EQ(r.bell_ms(), std::vector<double>{kResultMs});
}

struct WriteFault {
  const char* name;
  std::function<void(SimulatedPager&)> make;
};
void PrintTo(const WriteFault& c, std::ostream* os) { *os << c.name; }

class ProgramReadBackDiffers : public Programming<std::tuple<Cradle, WriteFault>> {};

// The check after the write finds a difference: a failure, and no capcode steps.
TEST_P(ProgramReadBackDiffers, OnADifferenceStepsNothing) {
  the_case().make(r.pager);
  r.st.flagc = r.st.flagm = Increase::on;
  r.st.m1 = 2;
  set_capcode(r.st.image(), 1, 1000);
  auto image = r.st.block;
  r.run([&] { outepr(r.st); });

  ASSERT_FALSE(r.tones().empty());
  const double result_ms = r.tones()[0].first;
  expect_transfer_took(0, result_ms, kResultMs);
  expect_error_beep_at(result_ms);
  EXPECT_TRUE(r.bell_ms().empty());
  expect_ms(r.now_ms(), result_ms + 700 + 1500);
  EXPECT_TRUE(line_is(18, 9, std::string(16, ' ') + "Program data is failure  !", 0x04));
  EXPECT_TRUE(r.attr_run(9, 18, 61, 0x04));
  EXPECT_EQ(r.attr(70, 18), 0x0E);
  for (int y = 19; y <= 22; ++y) EXPECT_TRUE(r.attr_run(9, y, 62, 0x04)) << y;
  EXPECT_TRUE(line_is(20, 25, "Press any  key  to continue ...", 0x04));
  EXPECT_EQ(r.st.block, image);
  EXPECT_EQ(r.st.m1, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Write, ProgramReadBackDiffers,
    ::testing::Combine(kBothCradles, ::testing::Values(WriteFault{"NoWriteTakes", [](SimulatedPager& p) { p.set_writes_fail(true); }},
                      WriteFault{"OneByteStuck", [](SimulatedPager& p) { p.set_stuck_byte(2 * 6); }})),
    ProgramReadBackDiffers::name);

class OutepAdvances : public Programming<> {
 protected:
  void program() {
    r.keys.press(key::kEnter);
    r.run([&] { outepr(r.st); });
    ASSERT_TRUE(line_is(18, 25, "Program data is complete  !", 0x02));
  }
};

// The new capcode 1 is written at the cursor with a plain write.
TEST_P(OutepAdvances, CapcodeOneStepsAndIsWrittenAtTheCursor) {
  r.st.flagc = Increase::on;
  set_capcode(r.st.image(), 1, 8);
  r.st.image()[32] |= 0x07;  // enable and both opaque flag bits
  program();
  EXPECT_EQ(capcode(r.st.image(), 1), 9u);
  EXPECT_EQ(r.st.image()[32] & 0x07, 0x07);
  EXPECT_EQ(r.text(71, 22, 9), "      48 ");
  // Plain write: the cells keep the progress line's colour, and the console's beyond it.
  EXPECT_TRUE(r.attr_run(71, 22, 2, 0x0E));
  EXPECT_TRUE(r.attr_run(73, 22, 7, 0x07));
  EXPECT_EQ(capcode(r.st.image(), 2), 900000u);

  set_capcode(r.st.image(), 1, 2097151);
  program();
  EXPECT_EQ(capcode(r.st.image(), 1), 0u);
  EXPECT_EQ(r.text(71, 22, 9), " 1000000 ");
}

TEST_P(OutepAdvances, BothCapcodesOneAfterTheOther) {
  r.st.flagc = r.st.flagm = Increase::on;
  set_capcode(r.st.image(), 1, 8);
  set_capcode(r.st.image(), 2, 16);
  r.st.image()[33] &= 0xF8;
  program();
  EXPECT_EQ(capcode(r.st.image(), 1), 9u);
  EXPECT_EQ(capcode(r.st.image(), 2), 17u);
  EXPECT_EQ(r.text(71, 22, 10) + r.text(1, 23, 8), "      48       88 ");  // the second wraps
  EXPECT_EQ(r.st.image()[33] & 0x07, 0);
  EXPECT_EQ(r.st.m1, 1);
}

TEST_P(OutepAdvances, CapcodeTwoBlockOfEightRestartsOnNewEntry) {
  r.st.flagm = Increase::on;
  const int C = 5000;
  set_capcode(r.st.image(), 2, C);
  const int expected[21] = {1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, -1, 0, 1, 2, 3, 4, 5};
  for (int n = 0; n < 21; ++n) {
    program();
    EXPECT_EQ(int(capcode(r.st.image(), 2)), C + expected[n]) << "programming " << n + 1;
  }
  EXPECT_EQ(r.st.m1, 7);
  EXPECT_EQ(capcode(r.st.image(), 1), 30018u);

  set_capcode(r.st.image(), 2, 7000);  // as the capcode editor does
  r.st.m1 = 0;
  program();
  EXPECT_EQ(capcode(r.st.image(), 2), 7001u);
  EXPECT_EQ(r.st.m1, 1);
}

TEST_P(OutepAdvances, CapcodeTwoBelowZeroWrapsToTheTop) {
  r.st.flagm = Increase::on;
  set_capcode(r.st.image(), 2, 3);
  r.st.m1 = 7;
  program();
  EXPECT_EQ(capcode(r.st.image(), 2), 2097148u);
  EXPECT_EQ(r.text(71, 22, 9), "ffffffe0 ");
}

INSTANTIATE_TEST_SUITE_P(Write, OutepAdvances, kBothCradles, OutepAdvances::name);

}  // namespace
}  // namespace qm::test
