// SPDX-License-Identifier: GPL-2.0-or-later
// The printer port going away at any write of a read, a verify or a
// programming run: the failure message, no result, nothing in the station
// changed; and once the port is back, the pager is read and programmed as
// if nothing had happened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/fields.h"
#include "control/pager_commands.h"
#include "robustness/flaky_port.h"
#include "robustness/image_invariants.h"
#include "support/link_rig.h"

namespace qm::test {
namespace {

struct Transaction {
  const char* name;
  void (*run)(Station&);
};
void PrintTo(const Transaction& c, std::ostream* os) { *os << c.name; }

const Transaction kTransactions[] = {{"Read", getepr}, {"Verify", getepr1}, {"Program", outepr}};

struct CutRig : PagerRig {
  CutRig() {
    pf.lpt[0] = st.Lpt_addr[0] = &port;
    st.flagc = st.flagm = Increase::on;  // a good programming would step both capcodes
    set_capcode(st.image(), 3, 777777);  // the pager differs from the image
  }
  // Runs t with a key queued for each message it may wait on.
  void run_with_keys(void (*t)(Station&)) {
    keys.clear();
    keys.press(key::kEnter);
    keys.press(key::kEnter);
    run([&] { t(st); });
  }
  bool message_shows(const std::string& text) const {
    for (int y = 18; y <= 22; ++y)
      if (row(y).find(text) != std::string::npos) return true;
    return false;
  }
  FlakyPort port{pager};
};

struct Shape {
  long total;  // writes of the whole transaction on a healthy port
  long dense;  // where a cut at every write is tried: its first row transfer
};

Shape shape_of(const Transaction& t) {
  CutRig r;
  long write_phase = -1;
  r.port.after_write = [&] {
    if (write_phase < 0 && r.text(11, 20, 26) == "Transfer data to pager now") write_phase = r.port.writes();
  };
  r.run_with_keys(t.run);
  constexpr long kLoneStartw = 30;
  return {r.port.writes(), write_phase >= 0 ? write_phase : kLoneStartw};
}

// Cut points across the whole transaction, both ends included, and at every
// write of one row transfer: a pager cut off while it acknowledges a byte
// is a window of three writes in each 27.
std::vector<long> cuts(const Transaction& t) {
  constexpr long kRowWrites = 450;
  Shape s = shape_of(t);
  std::vector<long> at{0, 1, 2, s.total - 2, s.total - 1};
  for (long k = 3; k < s.total - 2; k += 97) at.push_back(k);
  for (long k = s.dense; k < s.dense + kRowWrites && k < s.total; ++k) at.push_back(k);
  return at;
}

class UnpluggedPort : public ::testing::TestWithParam<Transaction> {};

// A cut after any write gives the failure message and no result.
TEST_P(UnpluggedPort, NoResultAtAnyCut) {
  const Transaction& t = GetParam();
  for (long k : cuts(t)) {
    SCOPED_TRACE("cut after " + std::to_string(k) + " writes");
    CutRig r;
    r.port.die_after = k;
    auto block = r.st.block;
    auto old_16 = r.st.old_16;
    auto pager = r.pager.memory();
    auto sent = pager_part(r.st.block);
    r.run_with_keys(t.run);

    EXPECT_TRUE(r.port.died());
    EXPECT_EQ(r.text(13, 18, 42), "The printer port failed during transfer  !");
    EXPECT_TRUE(r.attr_run(9, 18, 62, 0x04));
    for (const char* result : {"complete", "failure  !", "right", "Verify  data is error", "AGENT'S", "proper position"})
      EXPECT_FALSE(r.message_shows(result)) << result;
    EXPECT_EQ(r.st.block, block);  // capcodes 1 and 2 not stepped either
    EXPECT_EQ(r.st.old_16, old_16);
    EXPECT_EQ(r.st.flag1, Notice::none);
    EXPECT_EQ(r.st.m1, 0);
    EXPECT_EQ(r.keys.pending(), 1u);  // one key for the failure message, none for a result
    for (size_t i = 0; i < pager.size(); ++i) {
      if (t.run == outepr)
        EXPECT_TRUE(r.pager.memory()[i] == pager[i] || r.pager.memory()[i] == sent[i]) << "pager byte " << i;
      else
        EXPECT_EQ(r.pager.memory()[i], pager[i]) << "pager byte " << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Robustness, UnpluggedPort, ::testing::ValuesIn(kTransactions),
                         [](const auto& info) { return std::string(info.param.name); });

// The pager stays in the cradle, cut off wherever the port went; the port
// comes back and the agent tries again. What the station sends next must
// not reach the pager's memory as data, and the retry must work.
TEST(UnpluggedPort, OnceBackRetriesWorkAndGarbleNothing) {
  for (const Transaction& first : kTransactions) {
    for (long k : cuts(first)) {
      SCOPED_TRACE(std::string(first.name) + " cut after " + std::to_string(k) + " writes");
      CutRig r;
      auto pager = r.pager.memory();
      auto sent = pager_part(r.st.block);
      r.port.die_after = k;
      r.run_with_keys(first.run);
      r.port.die_after.reset();

      r.run_with_keys(getepr1);
      bool same = r.pager.memory() == sent;
      EXPECT_TRUE(r.message_shows(same ? "Verify  data is right !" : "Verify  data is error    !"));
      for (size_t i = 0; i < pager.size(); ++i)
        EXPECT_TRUE(r.pager.memory()[i] == pager[i] || r.pager.memory()[i] == sent[i]) << "pager byte " << i;

      r.run_with_keys(outepr);
      EXPECT_TRUE(r.message_shows("Program data is complete  !"));
      EXPECT_EQ(r.pager.memory(), sent);
    }
  }
}

}  // namespace
}  // namespace qm::test
