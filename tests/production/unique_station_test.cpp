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

}  // namespace
}  // namespace qm::test
