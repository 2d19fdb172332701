// SPDX-License-Identifier: GPL-2.0-or-later
// getepr (F3) and getepr1 (F9) against the simulated pager.
#include <gtest/gtest.h>

#include "image/fields.h"
#include "control/pager_commands.h"
#include "support/link_fixture.h"

namespace qm::test {
namespace {

// Runs getepr and getepr1 against the simulated pager and judges them by the station's bytes, the
// screen, the sounds and the simulated clock. getepr reads the pager into old_16 and then decides:
// an accepted pager is copied into the working image, a refused one only brings a message. getepr1
// reads the pager as well, but compares it with the image and changes neither. The verify tests
// therefore start from a fixture that has already done a getepr, so that image and pager agree
// until a test disturbs one of them.
constexpr double kPagerReadMs = 3535;

// A pager that differs from the working image in capcode 1.
void pager_with_capcode1(PagerRig& r, uint8_t agent, uint32_t cap) {
  // This must come first, because the bytes patched below are taken from the memory it sets up.
  r.pager_with_agent(agent);
  auto m = r.pager.memory();
  // The capcode sits above three flag bits, spread over the first byte of rows 2, 3 and 4, with
  // six bytes to a row. For 12345 the shifted value is 0x181C8, so the bytes are 0x01, 0x81 and
  // 0xC8, the last one combined with the flag bits already there.
  m[2 * 6 + 0] = static_cast<uint8_t>(cap << 3 >> 16);
  m[3 * 6 + 0] = static_cast<uint8_t>(cap << 3 >> 8);
  m[4 * 6 + 0] = static_cast<uint8_t>((cap << 3) | (m[4 * 6 + 0] & 7));
  r.pager.set_memory(m);
}

struct Accepted {
  const char* name;
  uint8_t agent;  // byte 58 of the pager
};
void PrintTo(const Accepted& c, std::ostream* os) { *os << c.name; }

// A pager is accepted when byte 58 holds the logged-in agent's code or zero.
class GeteprAccepts : public CradleTest<std::tuple<Cradle, Accepted>> {};

// Quietly: no message, and a key typed meanwhile is left for later.
TEST_P(GeteprAccepts, PagerBecomesTheWorkingImage) {
  const uint8_t agent = the_case().agent;
  pager_with_capcode1(r, agent, 12345);
  r.st.old_16[6] = 0x77;  // a row_spare byte: the read does not fetch it
  // Byte 100 lies beyond the 64 bytes that are taken over, so this marker must not turn up in the
  // block.
  r.st.old_16[100] = 0x66;
  r.keys.press(key::kF9);  // typed during the read: left for the next item wait
  r.run([&] { getepr(r.st); });

  EXPECT_EQ(r.image_pager_part(), r.pager.memory());
  EXPECT_EQ(capcode(r.st.image(), 1), 12345u);
  EXPECT_EQ(get(r.st.image(), field::agent_code), agent);
  EXPECT_EQ(r.st.image()[6], 0x77);
  EXPECT_NE(r.st.block[100], 0x66);  // nothing from 64 on
  EXPECT_EQ(r.st.flag1, Notice::pager_read);
  EXPECT_EQ(r.keys.pending(), 1u);
  // An accepted read waits for no key, so the clock at return is the end of the transfer.
  expect_transfer_took(0, r.now_ms(), kPagerReadMs);
  EXPECT_TRUE(r.tones().empty());

  // The progress message, and the box filled right to left with triangles.
  EXPECT_TRUE(line_is(20, 9, "     Check pager password now , Please wait ...", 0x0E));
  EXPECT_EQ(r.text(61, 19, 10), "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(r.text(61, 20, 10), "\xB3\x11\x11\x11\x11\x11\x11\x11\x11\xB3");
  EXPECT_TRUE(r.attr_run(62, 20, 8, 0x0E));
  EXPECT_TRUE(r.attr_run(9, 22, 64, 0x0E));
}

INSTANTIATE_TEST_SUITE_P(Read, GeteprAccepts,
                         ::testing::Combine(kBothCradles, ::testing::Values(Accepted{"Own", kAgent},
                                                                            Accepted{"Nobodys", 0})),
                         GeteprAccepts::name);

struct Refusal {
  const char* name;
  uint8_t agent;      // logged in
  int pager_code;     // byte 58, or -1 for an empty cradle
  int byte59;         // -1: as the factory left it
  const char* message;
};
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

// Byte 58 alone does not mean an empty cradle: only 0xFF in both 58 and 59 gives the position
// message. With 0xFF and 0x0D the pager counts as another agent's.
class GeteprRefuses : public CradleTest<std::tuple<Cradle, Refusal>> {};

// With the error beep and a message that a key takes away; nothing outside the
// message area changes.
TEST_P(GeteprRefuses, InTheMessageArea) {
  const Refusal& c = the_case();
  // The logged-in agent's code is kept at old_13[100], and getepr compares byte 58 with it.
  r.st.old_13[100] = c.agent;
  if (c.pager_code < 0)
    r.pager.set_cradle_empty(true);
  else
    r.pager_with_agent(uint8_t(c.pager_code), c.byte59 < 0 ? std::nullopt : std::optional<uint8_t>(c.byte59));
  // A colour unlike the progress line's 0x0E shows that the refusal is written in the attribute
  // that was current before the call.
  r.pf.textattr(0x1F);
  r.pf.clrscr();
  r.pf.gotoxy(3, 5);
  r.pf.cputs("Capcode#1");
  std::vector<std::string> before;
  for (int y = 1; y <= 25; ++y) before.push_back(r.row(y));
  auto image = r.st.block;

  run_with_key(getepr);

  ASSERT_FALSE(r.tones().empty());
  // An empty cradle takes as long as a foreign pager, since the verdict falls only after the whole
  // read.
  expect_transfer_took(0, r.tones()[0].first, kPagerReadMs);  // the beep at the result
  expect_error_beep_at(r.tones()[0].first);
  EXPECT_TRUE(line_is(18, 9, std::string(16, ' ') + c.message, 0x1F));
  EXPECT_TRUE(r.attr_run(9, 18, 64, 0x1F));
  EXPECT_TRUE(line_is(20, 25, "Press any  key  to continue ...", 0x1F));
  for (int y : {19, 21, 22}) EXPECT_EQ(r.text(9, y, 64), std::string(64, ' ')) << y;
  for (int y = 1; y <= 25; ++y)
    if (y < 18 || y > 22) {
      EXPECT_EQ(r.row(y), before[size_t(y - 1)]) << y;
    }
  // The refused bytes stay in old_16 and never reach the block.
  EXPECT_EQ(r.st.block, image);
  EXPECT_EQ(r.st.flag1, Notice::none);
  EXPECT_EQ(r.st.old_16[58], c.pager_code < 0 ? 0xFF : c.pager_code);  // old_16 keeps what was read
}

INSTANTIATE_TEST_SUITE_P(
    Read, GeteprRefuses,
    ::testing::Combine(kBothCradles, ::testing::Values(Refusal{"AnotherAgent", kAgent, 0x33, -1, "AGENT'S PASS WORDS ERROR   !"},
                      Refusal{"EmptyCradle", kAgent, -1, -1, "Pager is not in proper position  !"},
                      Refusal{"CodeFFOtherByte59", kAgent, 0xFF, 0x0D, "AGENT'S PASS WORDS ERROR   !"},
                      Refusal{"BothFF", kAgent, 0xFF, 0xFF, "Pager is not in proper position  !"})),
    GeteprRefuses::name);

using Getepr = CradleTest<>;

// With agent code 0xFF an empty cradle matches at byte 58, and that comparison comes before the
// test for an empty cradle. The read is accepted and the image fills with 0xFF.
TEST_P(Getepr, EqualityComesFirstForAgentFF) {
  r.st.old_13[100] = 0xFF;
  r.pager.set_cradle_empty(true);
  r.run([&] { getepr(r.st); });
  EXPECT_EQ(r.st.flag1, Notice::pager_read);
  EXPECT_EQ(r.st.image()[0], 0xFF);
  EXPECT_EQ(r.st.image()[59], 0xFF);
  EXPECT_TRUE(r.tones().empty());
}

INSTANTIATE_TEST_SUITE_P(Read, Getepr, kBothCradles, Getepr::name);

// Verifies right after reading the same pager.
template <class Param = Cradle>
class AfterARead : public CradleTest<Param> {
 protected:
  void SetUp() override {
    this->r.pager_with_agent(kAgent);
    this->r.run([&] { getepr(this->r.st); });
    // Cleared so that the test can tell that getepr1 leaves the notice alone.
    this->r.st.flag1 = Notice::none;
    // The read above has already moved the clock, so verify times are measured from here.
    start_ms = this->r.now_ms();
  }
  double start_ms = 0;
};

using Getepr1 = AfterARead<>;

TEST_P(Getepr1, RightAfterReadingTheSamePager) {
  // Inverting guarantees a changed byte whatever was there. Neither this byte nor the one at 64
  // takes part in the comparison.
  r.st.image()[7] ^= 0xFF;   // row_spare
  r.st.block[64] ^= 0xFF;    // file tail
  auto image = r.st.block;
  r.run([&] { getepr1(r.st); });  // no key: the run ends at the key read

  ASSERT_EQ(r.bell_ms().size(), 1u);
  expect_transfer_took(start_ms, r.bell_ms()[0], kPagerReadMs);
  expect_ms(r.now_ms(), r.bell_ms()[0] + 1000);
  EXPECT_TRUE(r.tones().empty());
  EXPECT_TRUE(line_is(18, 25, "Verify  data is right !", 0x02));
  for (int y = 18; y <= 21; ++y) EXPECT_TRUE(r.attr_run(9, y, 62, 0x02)) << y;
  EXPECT_TRUE(line_is(20, 25, "Press any  key  to continue ...", 0x02));
  EXPECT_TRUE(r.attr_run(9, 22, 62, 0x0E));  // the progress message's blank line stays
  EXPECT_EQ(r.st.block, image);
  EXPECT_EQ(r.st.flag1, Notice::none);
}

struct Difference {
  const char* name;
  std::function<void(PagerRig&)> make;
};
void PrintTo(const Difference& c, std::ostream* os) { *os << c.name; }

// One case alters the image and the other what is read from the pager, so a difference on either
// side must be reported.
class Getepr1Error : public AfterARead<std::tuple<Cradle, Difference>> {};

TEST_P(Getepr1Error, ReportsVerifyError) {
  the_case().make(r);
  auto image = r.st.block;
  r.run([&] { getepr1(r.st); });

  ASSERT_FALSE(r.tones().empty());
  const double result_ms = r.tones()[0].first;
  expect_transfer_took(start_ms, result_ms, kPagerReadMs);
  expect_error_beep_at(result_ms);
  EXPECT_TRUE(r.bell_ms().empty());
  expect_ms(r.now_ms(), result_ms + 700 + 1500);
  EXPECT_TRUE(line_is(18, 9, std::string(16, ' ') + "Verify  data is error    !", 0x04));
  EXPECT_TRUE(r.attr_run(9, 18, 61, 0x04));
  // The text covers columns 9 to 69, so column 70 keeps the progress colour, while the rows below
  // are coloured to column 70.
  EXPECT_EQ(r.attr(70, 18), 0x0E);  // a 61-character line
  for (int y = 19; y <= 21; ++y) EXPECT_TRUE(r.attr_run(9, y, 62, 0x04)) << y;
  EXPECT_TRUE(line_is(20, 25, "Press any  key  to continue ...", 0x04));
  EXPECT_EQ(r.st.block, image);
}

INSTANTIATE_TEST_SUITE_P(
    Verify, Getepr1Error,
    ::testing::Combine(kBothCradles, ::testing::Values(Difference{"CapcodeChanged", [](PagerRig& p) { set_capcode(p.st.image(), 2, 4711); }},
                      Difference{"FlippedBitOnRead", [](PagerRig& p) { p.pager.set_read_flip(47, 0x80); }})),
    Getepr1Error::name);

TEST_P(Getepr1, ShowsItsOwnProgressAndUsesThePortCopiedLast) {
  ProxyPort proxy(r.port);
  r.st.Lpt_addr[0] = &proxy;
  // With this pointer null, the run can only succeed through the copy in Lpt_addr.
  r.pf.lpt[0] = nullptr;  // not looked at again
  std::vector<std::string> rows;
  proxy.on_write = [&](uint8_t) {
    // Only the first write takes the snapshot, while the progress box is still up; after the run
    // the result message would cover it.
    if (rows.empty())
      for (int y = 18; y <= 22; ++y) rows.push_back(r.text(9, y, 62));
  };
  run_with_key(getepr1);

  const std::string rule = std::string(8, ' ') + std::string(48, '-') + std::string(6, ' ');
  EXPECT_EQ(rows, (std::vector<std::string>{std::string(62, ' '), rule,
                                            "       |  Get  data of pager now , Waiting a  moument ! |     ", rule,
                                            std::string(62, ' ')}));
  EXPECT_TRUE(line_is(18, 25, "Verify  data is right !", 0x02));
  EXPECT_EQ(proxy.claims, 1);
  EXPECT_EQ(proxy.releases, 1);
}

INSTANTIATE_TEST_SUITE_P(Verify, Getepr1, kBothCradles, Getepr1::name);

}  // namespace
}  // namespace qm::test
