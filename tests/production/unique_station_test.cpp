// SPDX-License-Identifier: GPL-2.0-or-later
// The station's --unique: SPACE programs no capcode 1 that the log has given
// out, and says which record gave it; without it the station programs as
// it always has.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "files/record_file.h"
#include "image/fields.h"
#include "production/unique_capcode1.h"
#include "records/programming_log.h"
#include "registry/log_registry.h"
#include "station/observers.h"
#include "support/control_rig.h"
#include "support/link_rig.h"
#include "support/text_checks.h"

namespace qm::test {
namespace {

struct UniqueRig : PagerRig {
  explicit UniqueRig(bool unique) {
    observers.add(&log);
    log.set_batch("PO 4711");
    if (unique) {
      st.refuse_programming = [this](const Station& s) { return guard.refuse(s); };
      observers.add(&guard);
    }
    st.link_observer = &observers;
  }
  RecordFile file{files, "programming log"};
  ProgrammingLog log{file, "programming-log.csv", "sim:pager.bin", fixed_time};
  LogRegistry registry{files, {"programming-log.csv"}, {"desk-1", 0, {}}};
  UniqueCapcode1 guard{registry, {"desk-1", [] { return std::string("sim:pager.bin"); }, "PO 4711"}};
  Observers observers;

  int program_records() {
    std::ifstream in(dir.path / "programming-log.csv");
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str();
    int n = 0;
    for (size_t at = 0; (at = text.find(",program,complete,", at)) != std::string::npos; ++at) ++n;
    return n;
  }
};

// A pager programmed, read back with F3 (the working capcode is the
// pager's again), then SPACE for the next pager.
void program_read_program(UniqueRig& rig) {
  for (uint16_t k : {key::kSpace, key::kEnter, key::kF3, key::kEnter, key::kSpace}) rig.keys.press(k);
  run_passes(rig);
}

TEST(UniqueAtTheStation, ARepeatedCapcode1IsNotProgrammedAndTheMessageAreaNamesTheRecord) {
  UniqueRig rig(true);
  program_read_program(rig);
  EXPECT_EQ(rig.program_records(), 1);  // every run that writes has its record
  EXPECT_NE(rig.row(18).find("Capcode 1 was given before: not programmed  !"), std::string::npos) << rig.row(18);
  EXPECT_NE(rig.row(19).find("capcode 1 30018 was given on 2024-03-05T14:07:09+01:00"), std::string::npos)
      << rig.row(19);
  EXPECT_NE(rig.row(20).find("at sim:pager.bin, batch PO 4711"), std::string::npos) << rig.row(20);
  EXPECT_EQ(rig.attr(13, 18), 0x04);  // red, as every failed result
}

TEST(UniqueAtTheStation, WithoutItTheStationProgramsTheSameCapcodeAgain) {
  UniqueRig rig(false);
  program_read_program(rig);
  EXPECT_EQ(rig.program_records(), 2);
  EXPECT_EQ(rig.row(18).find("given before"), std::string::npos);
}

TEST(UniqueAtTheStation, ANewCapcode1IsProgrammed) {
  UniqueRig rig(true);
  rig.st.flagc = Increase::on;  // F1: capcode 1 steps on after each pager
  for (uint16_t k : {key::kSpace, key::kEnter, key::kSpace, key::kEnter}) rig.keys.press(k);
  run_passes(rig);
  EXPECT_EQ(rig.program_records(), 2);
}

// Another desk's run under way on the same log holds the capcode 1: SPACE
// writes nothing until that run has settled it.
TEST(UniqueAtTheStation, ACapcode1BeingProgrammedElsewhereIsNotProgrammed) {
  UniqueRig rig(true);
  LogRegistry other{rig.files, {"programming-log.csv"}, {"desk-2", 0, {}}};
  ASSERT_EQ(other.reserve({30018, 900000, "desk-2", "usb:FT2", "PO 4711", 0x12}).outcome,
            Reservation::Outcome::reserved);
  rig.keys.press(key::kSpace);
  run_passes(rig);
  EXPECT_EQ(rig.program_records(), 0);
  EXPECT_NE(rig.row(18).find("Capcode 1 was given before: not programmed  !"), std::string::npos) << rig.row(18);
  EXPECT_NE(rig.row(19).find("capcode 1 30018 reserved on"), std::string::npos) << rig.row(19);
  EXPECT_NE(rig.row(20).find("at usb:FT2 on desk-2, batch PO 4711"), std::string::npos) << rig.row(20);
}

// A read-back that differs leaves the capcode held (the pager may hold
// it); the agent programming that pager again at this cradle settles it.
TEST(UniqueAtTheStation, APagerThatFailedIsProgrammedAgainWithItsCapcode) {
  UniqueRig rig(true);
  rig.pager.set_writes_fail(true);
  rig.keys.press(key::kSpace);
  rig.keys.press(key::kEnter);
  run_passes(rig);
  LogRegistry other{rig.files, {"programming-log.csv"}, {"desk-2", 0, {}}};
  Reservation r = other.reserve({30018, 900000, "desk-2", "usb:FT2", "PO 9", 0x12});
  EXPECT_EQ(r.outcome, Reservation::Outcome::taken) << r.why;  // held for that pager
  rig.pager.set_writes_fail(false);
  rig.keys.press(key::kSpace);
  rig.keys.press(key::kEnter);
  run_passes(rig);
  EXPECT_EQ(rig.program_records(), 1);
}

TEST(UniqueAtTheStation, ACapcode1OutsideTheAllocationIsNotProgrammed) {
  UniqueRig rig(false);
  CapcodeRanges ranges;
  ASSERT_FALSE(ranges.add("40000-40099"));
  UniqueCapcode1 guard{rig.registry, {"desk-1", [] { return std::string("sim:pager.bin"); }, ""}, ranges};
  rig.st.refuse_programming = [&guard](const Station& s) { return guard.refuse(s); };
  rig.keys.press(key::kSpace);
  run_passes(rig);
  EXPECT_EQ(rig.program_records(), 0);
  EXPECT_NE(rig.row(18).find("Capcode 1 is not allocated: not programmed  !"), std::string::npos) << rig.row(18);
  EXPECT_NE(rig.row(19).find("capcode 1 30018 is outside the allocation"), std::string::npos) << rig.row(19);
  EXPECT_NE(rig.row(20).find("40000-40099"), std::string::npos) << rig.row(20);
}

}  // namespace
}  // namespace qm::test
