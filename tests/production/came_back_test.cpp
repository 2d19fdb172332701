// SPDX-License-Identifier: GPL-2.0-or-later
// A pager that comes back: one that holds a capcode 1 given out is not
// given another, unless --reprogram.
#include <gtest/gtest.h>

#include <algorithm>

#include "cli/log_report.h"
#include "image/fields.h"
#include "platform/host/posix_file_system.h"
#include "production/production_rig.h"
#include "records/log_entries.h"

namespace qm::test {
namespace {

// Runs the program command on simulated cradles and checks which pagers it programs, and with
// which capcode 1, when a pager that already holds a given number turns up. Each test scripts its
// cradles first, then runs the command, since the script decides what the run meets. The outcome
// is checked from several sides: the command's output, the log as records() lists it, and the
// pager bytes, which in_the_cradle() loads and capcode1_of() decodes. Runs on one rig share its
// files, so a later run sees the log and the pagers an earlier one left.
std::vector<std::string> cmd(std::vector<std::string> a) {
  a.insert(a.end(), {"--password-file", ProductionRig::kPasswordFile});
  return a;
}

// Each programming record: its result and capcode 1.
std::vector<std::string> records(ProductionRig& rig) {
  // Results stay in the order parse_log reports them. Every entry must carry a capcode 1, since
  // the callback dereferences it without asking.
  std::vector<std::string> seen;
  parse_log("log", rig.read("programming-log.csv"), [&](const ProgramEntry& e) {
    seen.push_back(std::string(result_text(e.result)) + " " + std::to_string(e.capcode1->value));
  });
  return seen;
}

uint32_t capcode1_of(const SimulatedPager::Memory& m) {
  // capcode() works on an image, not on pager memory, so the rows are moved from kPagerRowBytes
  // spacing to kRowBytes spacing. Whatever the copy does not reach keeps default_block's value.
  WorkingBlock b = default_block();
  for (int r = 0; r < kImageRows; ++r)
    std::copy_n(m.begin() + r * kPagerRowBytes, kPagerRowBytes, b.begin() + r * kRowBytes);
  return capcode(std::span(b).first<kImageBytes>(), 1);
}

// The pager a cradle's file holds.
SimulatedPager::Memory in_the_cradle(ProductionRig& rig, const std::string& file) {
  std::string held = rig.read(file);
  SimulatedPager::Memory m{};
  // A file of the wrong size fails here but does not stop the test, so the copy below takes the
  // smaller of the two sizes. After a short file the rest of m stays zero.
  EXPECT_EQ(held.size(), m.size());
  std::copy_n(held.begin(), std::min(held.size(), m.size()), m.begin());
  return m;
}

TEST(CameBack, APagerPutBackIsRefusedAndKeepsItsCapcode) {
  ProductionRig rig;
  // The second insertion is the pager just taken out, not a new one.
  rig.cradles["c.sim"].put_back = {2};
  auto r = rig.run(cmd({"program", "batch.cfg", "-s", "c.sim", "--step", "1", "--batch", "B", "--count", "2"}));
  EXPECT_EQ(r.status, 1) << "a pager not programmed is a failure of the run";
  EXPECT_NE(r.out.find("sim:c.sim: failed: this pager already holds capcode 1 30018 (given 20"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("): take it out, or --reprogram\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("qmprog: sim:c.sim failed: this pager already holds capcode 1 30018"), std::string::npos)
      << r.err;
  // No record for the pager that came back: nothing was written to it.
  EXPECT_EQ(records(rig), (std::vector<std::string>{"complete 30018", "complete 30019"}));
  const CradleScript& c = rig.cradles["c.sim"];
  // Three insertions but two programming runs: the first pager gets 30018, comes back and is
  // refused, and the third gets 30019. The refusal uses up neither a capcode nor a place in
  // --count 2.
  EXPECT_EQ(c.programming_runs, 2);
  ASSERT_EQ(c.taken_out.size(), 2u);
  EXPECT_EQ(capcode1_of(c.taken_out[1]), 30018u) << "taken out again as it came";
  EXPECT_EQ(c.taken_out[1], c.taken_out[0]);
  EXPECT_EQ(capcode1_of(in_the_cradle(rig, "c.sim")), 30019u);

  PosixFileSystem disk;
  CommandResult given = log_command(disk, {"log", "--given", rig.path("programming-log.csv")});
  EXPECT_EQ(given.status, 0) << given.err;
  EXPECT_EQ(std::count(given.out.begin(), given.out.end(), '\n'), 3) << given.out;
  EXPECT_NE(given.out.find(",B,30018,"), std::string::npos) << given.out;

  // Without a log, the run still knows its own pagers.
  ProductionRig bare;
  bare.cradles["c.sim"].put_back = {2};
  r = bare.run(cmd({"program", "batch.cfg", "-s", "c.sim", "--step", "1", "--count", "2", "--no-log"}));
  EXPECT_NE(r.out.find("this pager already holds capcode 1 30018 (given "), std::string::npos) << r.out;
  EXPECT_EQ(bare.cradles["c.sim"].programming_runs, 2);
}

TEST(CameBack, ReprogramGivesItTheNextPair) {
  ProductionRig rig;
  rig.cradles["c.sim"].put_back = {2};
  auto r = rig.run(cmd({"program", "batch.cfg", "-s", "c.sim", "--step", "1", "--count", "2", "--reprogram"}));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("already holds"), std::string::npos) << r.out;
  EXPECT_EQ(records(rig), (std::vector<std::string>{"complete 30018", "complete 30019"}));
  const CradleScript& c = rig.cradles["c.sim"];
  EXPECT_EQ(c.inserted, 2) << "the pager put back was the second one programmed";
  // Only one removal: the pager leaves with 30018, comes back, gets 30019 and is still in the
  // cradle when --count 2 is reached.
  ASSERT_EQ(c.taken_out.size(), 1u);
  EXPECT_EQ(capcode1_of(c.taken_out[0]), 30018u);
  EXPECT_EQ(capcode1_of(in_the_cradle(rig, "c.sim")), 30019u) << "the pager put back, programmed again";
}

// Another agent's pager that holds a capcode 1 given, and one fresh from
// the factory (which holds the configuration's own), are programmed.
TEST(CameBack, AnotherAgentsPagerAndAFreshOneAreProgrammed) {
  ProductionRig rig;
  rig.cradles["a.sim"].stays = true;
  auto r = rig.run(cmd({"program", "batch.cfg", "-s", "a.sim", "--step", "1", "--batch", "B", "--once"}));
  ASSERT_EQ(r.status, 0) << r.err;
  SimulatedPager::Memory other = in_the_cradle(rig, "a.sim");
  ASSERT_EQ(capcode1_of(other), 30018u);
  // Only this byte changes, so the pager still holds 30018 and its agent code alone must keep it
  // from being refused.
  other[7 * kPagerRowBytes + 2] = 0x33;  // byte 58: agent 33's pager now

  rig.cradles["b.sim"].stays = true;
  rig.cradles["b.sim"].memory = other;
  rig.cradles["c.sim"].stays = true;
  rig.cradles["c.sim"].memory = SimulatedPager::kFactoryMemory;
  // The same batch name with --continue carries on after the 30018 already logged, so the two
  // cradles share out 30019 and 30020.
  r = rig.run(cmd({"program", "batch.cfg", "-s", "b.sim", "-s", "c.sim", "--step", "1", "--batch", "B", "--continue",
                   "--once"}));
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_EQ(r.out.find("already holds"), std::string::npos) << r.out;
  std::vector<std::string> seen = records(rig);
  // Sorted because the test does not fix which of the two cradles finishes first.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"complete 30018", "complete 30019", "complete 30020"}));
}

}  // namespace
}  // namespace qm::test
