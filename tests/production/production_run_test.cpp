// SPDX-License-Identifier: GPL-2.0-or-later
// qmprog program on four simulated cradles: one capcode sequence stepping as
// the station steps it, every pager verified and on record, the log as the
// registry, the run's ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "image/fields.h"
#include "production/production_rig.h"
#include "records/log_entries.h"
#include "registry/log_registry.h"
#include "support/json_value.h"

namespace qm::test {
namespace {

using Memory = SimulatedPager::Memory;

// The pair SPACE gives the n-th pager (0 up) of a run from 30018 and 900000
// with both increases on, written out by hand: capcode 2 runs through its
// block of eight, starts it again one lower, and so on.
std::pair<uint32_t, uint32_t> station_pair(size_t n) {
  static const uint32_t kCapcode2[] = {900000, 900001, 900002, 900003, 900004, 900005, 900006, 900007,
                                       900000, 900001, 900002, 900003, 900004, 900005, 900006, 899999,
                                       900000, 900001, 900002, 900003, 900004, 900005, 899998, 899999};
  return {30018 + static_cast<uint32_t>(n), kCapcode2[n]};
}

// Capcodes 1 and 2 as a pager's memory holds them.
std::pair<uint32_t, uint32_t> pair_in(const Memory& m) {
  WorkingBlock b = default_block();
  for (int r = 0; r < kImageRows; ++r)
    for (int i = 0; i < kPagerRowBytes; ++i)
      b[static_cast<size_t>(r * kRowBytes + i)] = m[static_cast<size_t>(r * kPagerRowBytes + i)];
  ConstBytes img = std::span(b).first<kImageBytes>();
  return {capcode(img, 1), capcode(img, 2)};
}

bool programmed_by_us(const Memory& m) {
  return m[static_cast<size_t>(field::agent_code.byte / kRowBytes * kPagerRowBytes + field::agent_code.byte % kRowBytes)] ==
         0x12;
}

std::vector<ProgramEntry> runs_in_log(ProductionRig& rig) {
  std::vector<ProgramEntry> runs;
  LogReading r = parse_log("log", rig.read("programming-log.csv"), [&](const ProgramEntry& e) { runs.push_back(e); });
  EXPECT_TRUE(r.is_log && r.failure.empty()) << r.failure;
  return runs;
}

TEST(ProductionRun, FourCradlesGiveSixteenPagersTheStationsPairsInOrderAndAFailedPairIsHeld) {
  ProductionRig rig;
  for (int i = 1; i <= 4; ++i) rig.cradles["cradle" + std::to_string(i) + ".sim"].seed = 100 + i;
  rig.cradles["cradle2.sim"].faulty = {2};  // its second pager's writes do not take
  auto r = rig.run(with_cradles({"program", ProductionRig::kConfig, "--step", "1,2", "--count", "16", "--batch",
                                 "ORDER-7"}));
  EXPECT_EQ(r.status, 1) << r.err;  // one pager failed
  std::vector<std::pair<uint32_t, uint32_t>> given;
  int failed_pagers = 0;
  for (auto& [name, script] : rig.cradles) {
    for (const Memory& m : script.taken_out) {
      if (programmed_by_us(m))
        given.push_back(pair_in(m));
      else
        ++failed_pagers;
    }
  }
  // Pagers still in their cradles at the end have their memory in the file.
  for (auto& [name, script] : rig.cradles) {
    std::string bytes = rig.read(name);
    Memory m{};
    ASSERT_EQ(bytes.size(), m.size());
    std::copy(bytes.begin(), bytes.end(), m.begin());
    if (programmed_by_us(m) && script.taken_out.size() < static_cast<size_t>(script.programming_runs))
      given.push_back(pair_in(m));
  }
  EXPECT_EQ(failed_pagers, 1);
  for (auto& [name, script] : rig.cradles) EXPECT_EQ(script.protocol_errors, std::vector<std::string>{}) << name;
  auto runs = runs_in_log(rig);
  std::vector<uint32_t> complete;
  std::vector<std::pair<uint32_t, uint32_t>> failed;
  for (const ProgramEntry& e : runs) {
    EXPECT_EQ(e.batch, "ORDER-7");
    if (result_text(e.result) == "complete") complete.push_back(e.capcode1->value);
    if (result_text(e.result) == "failure") failed.emplace_back(e.capcode1->value, e.capcode2->value);
  }
  ASSERT_EQ(failed.size(), 1u);
  ASSERT_EQ(complete.size(), 16u);  // --count: no more
  std::set<uint32_t> distinct(complete.begin(), complete.end());
  EXPECT_EQ(distinct.size(), 16u);
  EXPECT_EQ(distinct.count(failed[0].first), 0u);  // the failed pager may hold it: no other pager got it
  // The pairs are the station's, in its order, none skipped but the failed one's.
  ASSERT_EQ(given.size(), 16u);
  given.push_back(failed[0]);
  std::sort(given.begin(), given.end());
  std::vector<std::pair<uint32_t, uint32_t>> want;
  for (size_t n = 0; n < 17; ++n) want.push_back(station_pair(n));
  EXPECT_EQ(given, want);  // sorted by capcode 1: the n-th has the n-th capcode 2
  EXPECT_NE(r.out.find("complete 16, failed 1"), std::string::npos) << r.out;
}

TEST(ProductionRun, ASignalLetsThePagersUnderWayFinishTheirRecordsAndStartsNoOther) {
  ProductionRig rig;
  for (int i = 1; i <= 4; ++i) rig.cradles["cradle" + std::to_string(i) + ".sim"].seed = 7 + i;
  rig.stop_after = 5;
  auto r = rig.run(with_cradles({"program", ProductionRig::kConfig, "--step", "1"}));
  EXPECT_EQ(r.status, 0) << r.err;
  auto runs = runs_in_log(rig);
  // Every programming run that began has its record, complete.
  EXPECT_EQ(static_cast<int>(runs.size()), rig.programming_runs.load());
  EXPECT_GE(runs.size(), 5u);
  EXPECT_LT(runs.size(), 9u);  // at most the four under way after the fifth
  for (const ProgramEntry& e : runs) EXPECT_EQ(result_text(e.result), "complete");
  EXPECT_FALSE(std::filesystem::exists(rig.path("programming-log.csv.running")));
}

// A port that fails once rows have gone out leaves a pager half written:
// on record as interrupted with what was being written, as after a kill.
TEST(ProductionRun, APortFailingMidRunIsAnInterruptedRun) {
  ProductionRig rig;
  CradleScript& cradle = rig.cradles["cradle1.sim"];
  cradle.stays = true;
  cradle.unplugged_after = 3000;  // a probe makes a few dozen writes, a run thousands
  auto r = rig.run(with_cradles({"program", ProductionRig::kConfig, "--step", "1", "--once"}, 1));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("the pager may be half written: program it again"), std::string::npos) << r.out;
  auto runs = runs_in_log(rig);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(result_text(runs[0].result), "interrupted");
  ASSERT_TRUE(runs[0].capcode1);
  EXPECT_EQ(runs[0].capcode1->value, 30018u);
}

// A cradle whose thread throws mid-run ends as a port failure; its pager
// may hold its pair, which no other pager gets, and the run still ends at
// its count.
TEST(ProductionRun, ACradleThatThrowsKeepsItsPairHeldAndTheRunEnds) {
  ProductionRig rig;
  rig.cradles["cradle1.sim"].stays = true;
  rig.cradles["cradle1.sim"].throws_after = 3000;
  auto r = rig.run(with_cradles({"program", ProductionRig::kConfig, "--step", "1", "--count", "2"}, 2));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("the cradle's driver threw"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("complete 2, failed 1"), std::string::npos) << r.out;
  std::vector<uint32_t> complete;
  for (const ProgramEntry& e : runs_in_log(rig))
    if (result_text(e.result) == "complete") complete.push_back(e.capcode1->value);
  std::sort(complete.begin(), complete.end());
  ASSERT_EQ(complete.size(), 2u);
  EXPECT_EQ(std::count(complete.begin(), complete.end(), 30018u) + std::count(complete.begin(), complete.end(), 30019u) +
                std::count(complete.begin(), complete.end(), 30020u),
            2);
  // The thrown pager's capcode 1 is the one not given.
  uint32_t thrown = 30018 + 30019 + 30020 - complete[0] - complete[1];
  LogRegistry registry(rig.files, {rig.path("programming-log.csv")}, {"desk", 0, {}});
  Reservation again = registry.reserve({thrown, 900000, "desk", "sim:other", "", std::nullopt});
  EXPECT_EQ(again.outcome, Reservation::Outcome::taken) << again.why;
}

TEST(ProductionRun, ACapcode1InTheLogStopsTheRunBeforeAnythingIsWritten) {
  ProductionRig rig;
  rig.write("programming-log.csv",
            "time,operation,result,port,agent_code,pager_agent_code,capcode1,enable1,capcode2,enable2,capcode3,"
            "enable3,capcode4,enable4,capcode5,enable5,capcode6,enable6,next_capcode1,next_capcode2,batch\r\n"
            "2026-01-05T10:00:00+01:00,program,complete,/dev/parport0,12,12,30020,ON,900000,ON,1900000,ON,1030018,"
            "ON,1234567,OFF,1234567,OFF,30021,,EARLIER\r\n");
  std::string before = rig.read("programming-log.csv");
  // The first pair is free: the run stops at the third pager, before its write.
  auto r = rig.run(with_cradles({"program", ProductionRig::kConfig, "--step", "1", "--batch", "B"}, 1));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("qmprog: capcode 1 30020 was given on 2026-01-05T10:00:00+01:00 at /dev/parport0, batch "
                       "EARLIER; the run stopped before that pager was written"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(rig.programming_runs.load(), 2);

  // Started on it, nothing is written at all.
  rig.programming_runs = 0;
  rig.write("start.cfg", [&] {
    std::string cfg = rig.read(ProductionRig::kConfig);
    WorkingBlock b = default_block();
    std::copy(cfg.begin(), cfg.end(), b.begin());
    set_capcode(std::span(b).first<kImageBytes>(), 1, 30020);
    return std::string(b.begin(), b.begin() + kBlockBytes);
  }());
  std::string log = rig.read("programming-log.csv");
  r = rig.run(with_cradles({"program", "start.cfg", "--step", "1"}, 1));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("capcode 1 30020 was given on"), std::string::npos) << r.err;
  EXPECT_EQ(rig.programming_runs.load(), 0);
  EXPECT_EQ(rig.read("programming-log.csv"), log);

  // --allow-repeat gives it again.
  r = rig.run(with_cradles({"program", "start.cfg", "--step", "1", "--allow-repeat", "--once"}, 1));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(rig.programming_runs.load(), 1);
}

TEST(ProductionRun, WithoutAStepTheSecondPagerIsStoppedByTheRegistry) {
  ProductionRig rig;
  auto r = rig.run(with_cradles({"program", ProductionRig::kConfig}, 1));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("capcode 1 30018 was given on"), std::string::npos) << r.err;
  EXPECT_EQ(rig.programming_runs.load(), 1);
}

TEST(ProductionRun, ContinueResumesAfterTheLastPairTheBatchGaveOut) {
  ProductionRig rig;
  auto r = rig.run(with_cradles({"program", ProductionRig::kConfig, "--step", "1,2", "--count", "9", "--batch",
                                 "PO-1"}, 3));
  ASSERT_EQ(r.status, 0) << r.err;
  r = rig.run(with_cradles({"program", ProductionRig::kConfig, "--step", "1,2", "--count", "3", "--batch", "PO-1",
                            "--continue"}, 2));
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::pair<uint32_t, uint32_t>> second;
  auto runs = runs_in_log(rig);
  ASSERT_EQ(runs.size(), 12u);
  for (size_t i = 9; i < runs.size(); ++i) second.emplace_back(runs[i].capcode1->value, runs[i].capcode2->value);
  std::sort(second.begin(), second.end());
  EXPECT_EQ(second, (std::vector<std::pair<uint32_t, uint32_t>>{station_pair(9), station_pair(10), station_pair(11)}));
}

TEST(ProductionRun, JsonIsOneObjectALine) {
  ProductionRig rig;
  auto r = rig.run(with_cradles({"program", ProductionRig::kConfig, "--step", "1", "--count", "3", "--json"}, 2));
  ASSERT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  std::string line;
  int complete = 0;
  std::optional<JsonValue> last;
  while (std::getline(lines, line)) {
    std::string why;
    last = parse_json(line, why);
    ASSERT_TRUE(last) << why << ": " << line;
    ASSERT_EQ(last->kind, JsonValue::Kind::object);
    if ((*last)["event"].string == "complete") {
      ++complete;
      EXPECT_GE((*last)["capcode1"].number, 30018);
      EXPECT_TRUE((*last)["port"].string.starts_with("sim:cradle"));
    }
  }
  EXPECT_EQ(complete, 3);
  ASSERT_TRUE(last);
  EXPECT_EQ((*last)["event"].string, "summary");
  EXPECT_EQ((*last)["complete"].number, 3);
}

TEST(ProductionRun, OffATerminalEachEventIsALine) {
  ProductionRig rig;
  auto r = rig.run(with_cradles({"program", ProductionRig::kConfig, "--step", "1", "--once"}, 1));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "sim:cradle1.sim: waiting for a pager\n"
            "sim:cradle1.sim: writing      [........] capcode 1 30018, capcode 2 900000\n"
            "sim:cradle1.sim: reading back [........] capcode 1 30018, capcode 2 900000\n"
            "sim:cradle1.sim: complete: capcode 1 30018, capcode 2 900000\n"
            "sim:cradle1.sim: done\n"
            "complete 1, failed 0, 0 pagers per hour\n");
}

TEST(ProductionRun, OnATerminalEachCradleKeepsItsLineAndEachEndRingsTheBell) {
  ProductionRig rig;
  rig.on_a_terminal = true;
  auto r = rig.run(with_cradles({"program", ProductionRig::kConfig, "--step", "1", "--once"}, 2));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\a'), 2);
  // Every redraw after the first goes back up over the two lines and the summary.
  EXPECT_NE(r.out.find("\x1b[3A"), std::string::npos);
  std::string last = r.out.substr(r.out.rfind("\x1b[3A"));
  EXPECT_NE(last.find("\r\x1b[Ksim:cradle1.sim  done; last complete: capcode 1 300"), std::string::npos) << last;
  EXPECT_NE(last.find("\r\x1b[Ksim:cradle2.sim  done; last complete: capcode 1 300"), std::string::npos) << last;
  EXPECT_NE(last.find("\r\x1b[Kcomplete 2, failed 0, "), std::string::npos) << last;

  r = rig.run(with_cradles({"program", ProductionRig::kConfig, "--step", "1", "--once", "--quiet", "--allow-repeat"}, 2));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\a'), 0);
}

// A stop and a port that gives out stay on their cradle's line at its end.
TEST(ProductionRun, OnATerminalAStopOrAPortsTroubleStaysInSight) {
  ProductionRig rig;
  rig.on_a_terminal = true;
  auto r = rig.run(with_cradles({"program", ProductionRig::kConfig}, 1));
  ASSERT_EQ(r.status, 1);
  std::string last = r.out.substr(r.out.rfind("\x1b[2A"));
  EXPECT_NE(last.find("\r\x1b[Ksim:cradle1.sim  stopped: capcode 1 30018 was given on"), std::string::npos) << last;

  rig.cradles["cradle1.sim"].unplugged_after = 10;  // in the first look for a pager
  r = rig.run(with_cradles({"program", ProductionRig::kConfig, "--allow-repeat"}, 1));
  ASSERT_EQ(r.status, 1);
  last = r.out.substr(r.out.rfind("\x1b[2A"));
  EXPECT_NE(last.find("\r\x1b[Ksim:cradle1.sim  cannot go on: sim:cradle1.sim: the cradle was unplugged"),
            std::string::npos)
      << last;
}

}  // namespace
}  // namespace qm::test
