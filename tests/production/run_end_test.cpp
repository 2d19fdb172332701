// SPDX-License-Identifier: GPL-2.0-or-later
// What program, read and verify tell on standard error around a run: the
// runs a dead process left interrupted, before anything is written; and
// after a run that did not end as asked, each failure with its capcodes
// and what to do, the next pair and the command that goes on with the batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "production/production_rig.h"
#include "records/log_csv.h"
#include "records/log_entries.h"
#include "support/json_value.h"

namespace qm::test {
namespace {

constexpr const char* kHalfWritten =
    "qmprog: a programming run was interrupted at 2027-01-01T17:00:00+01:00 on usb:QMFT0001 with capcode 1 "
    "1300010, capcode 2 900001: the pager then in the cradle may be half written: program it again\n";

// The marker a process killed while it programmed leaves beside the log.
void leave_an_interrupted_run(ProductionRig& rig) {
  LogRow row;
  row[LogField::time] = "2027-01-01T17:00:00+01:00";
  row[LogField::operation] = "program";
  row[LogField::result] = "interrupted";
  row[LogField::port] = "usb:QMFT0001";
  row[LogField::capcode1] = "1300010";
  row[LogField::capcode2] = "900001";
  rig.write("programming-log.csv.running",
            "qmprog programming run marker\r\n" + csv_header() + csv_line(row, station_columns()));
}

std::vector<std::string> args(std::vector<std::string> a) {
  a.insert(a.end(), {"--password-file", ProductionRig::kPasswordFile});
  return a;
}

TEST(HalfWritten, AnInterruptedRunIsToldBeforeAnythingIsWrittenAndInJson) {
  for (const char* command : {"program", "read", "verify"}) {
    SCOPED_TRACE(command);
    ProductionRig rig;
    rig.cradles["a.sim"].stays = true;
    leave_an_interrupted_run(rig);
    std::vector<std::string> a{command};
    if (std::string(command) != "read") a.push_back(ProductionRig::kConfig);
    a.insert(a.end(), {"-s", "a.sim"});
    if (std::string(command) == "program") a.push_back("--once");
    auto r = rig.run(args(a));
    EXPECT_TRUE(r.err.starts_with(kHalfWritten)) << r.err;
    EXPECT_NE(rig.read("programming-log.csv").find("2027-01-01T17:00:00+01:00,program,interrupted,usb:QMFT0001,"),
              std::string::npos);
    // Told once: the next start finds nothing left.
    r = rig.run(args(a));
    EXPECT_EQ(r.err.find("interrupted"), std::string::npos) << r.err;
  }

  ProductionRig rig;
  leave_an_interrupted_run(rig);
  auto r = rig.run(args({"program", ProductionRig::kConfig, "-s", "a.sim", "--once", "--json"}));
  std::string first = r.out.substr(0, r.out.find('\n'));
  std::string why;
  auto v = parse_json(first, why);
  ASSERT_TRUE(v) << why << ": " << first;
  EXPECT_EQ((*v)["event"].string, "half written");
  EXPECT_EQ((*v)["port"].string, "usb:QMFT0001");
  EXPECT_EQ((*v)["capcode1"].number, 1300010);
  EXPECT_EQ((*v)["capcode2"].number, 900001);
  EXPECT_EQ((*v)["started"].string, "2027-01-01T17:00:00+01:00");
  EXPECT_TRUE((*v).has("time"));
}

TEST(RunEnd, AFailureIsNamedWithItsCapcodesAndTheBatchGoesOnWithTheCommandGiven) {
  ProductionRig rig;
  rig.cradles["a.sim"].faulty = {1};
  auto r = rig.run(args({"program", ProductionRig::kConfig, "-s", "a.sim", "-s", "b.sim", "--step", "1", "--batch",
                         "ORDER 7", "--count", "3"}));
  EXPECT_EQ(r.status, 1);
  // Whichever pair its first pager was given.
  EXPECT_NE(r.err.find("qmprog: sim:a.sim failed with capcode 1 300"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(": the pager did not keep its rows: take it out and program it again, or set it aside\n"),
            std::string::npos)
      << r.err;
  // The failed pager may hold its pair: three complete and one held.
  EXPECT_NE(r.err.find("qmprog: next: capcode 1 30022, capcode 2 900000\n"), std::string::npos) << r.err;
  // The count was done: there is nothing to go on with.
  EXPECT_EQ(r.err.find("to go on"), std::string::npos) << r.err;
}

TEST(RunEnd, StoppedShortTheCommandThatGoesOnAsksForWhatIsLeftAndDoes) {
  ProductionRig rig;
  rig.cradles["a.sim"].stays = true;
  auto r = rig.run(args({"program", ProductionRig::kConfig, "-s", "a.sim", "--step", "1", "--batch", "ORDER 7", "--once"}));
  ASSERT_EQ(r.status, 0) << r.err;
  // The next pager, fresh: the one just programmed would be refused as come back.
  rig.cradles["a.sim"].memory = SimulatedPager::kFactoryMemory;
  rig.cradles["a.sim"].unplugged_after = 3000;  // in the next pager's rows
  r = rig.run(args({"program", ProductionRig::kConfig, "-s", "a.sim", "--step", "1", "--batch", "ORDER 7", "--count",
                    "3", "--continue"}));
  EXPECT_EQ(r.status, 1);
  std::string go_on =
      "qmprog program batch.cfg -s a.sim --step 1 --batch 'ORDER 7' --count 3 --continue --password-file pw";
  EXPECT_NE(r.err.find("qmprog: to go on: " + go_on + "\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(": the pager may be half written: program it again\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("qmprog: sim:a.sim failed with capcode 1 30019, capcode 2 900000: "), std::string::npos) << r.err;
  // And it does.
  rig.cradles.clear();
  rig.cradles["a.sim"].seed = 3;
  r = rig.run({"program", "batch.cfg", "-s", "a.sim", "--step", "1", "--batch", "ORDER 7", "--count", "3", "--continue",
               "--password-file", "pw"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  std::vector<uint32_t> complete;
  parse_log("log", rig.read("programming-log.csv"), [&](const ProgramEntry& e) {
    if (result_text(e.result) == "complete") complete.push_back(e.capcode1->value);
  });
  std::sort(complete.begin(), complete.end());
  EXPECT_EQ(complete, (std::vector<uint32_t>{30018, 30019, 30020, 30021}));
}

TEST(RunEnd, WithoutABatchItSaysHowToGiveOne) {
  ProductionRig rig;
  rig.cradles["a.sim"].faulty = {1};
  auto r = rig.run(args({"program", ProductionRig::kConfig, "-s", "a.sim", "--step", "1", "--once"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("qmprog: next: capcode 1 30019, capcode 2 900000\n"
                       "qmprog: this run has no --batch: give each run of an order --batch TEXT, and --continue goes "
                       "on after the last pair it gave out\n"),
            std::string::npos)
      << r.err;
}

}  // namespace
}  // namespace qm::test
