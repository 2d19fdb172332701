// SPDX-License-Identifier: GPL-2.0-or-later
// The --fault words through the station: each fault of the simulated cradle
// gives the message the station gives for a real cradle failing that way.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "image/fields.h"
#include "sim/cradle_fault.h"
#include "support/control_rig.h"
#include "support/link_rig.h"

namespace qm::test {
namespace {

std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

CradleFault fault_of(const std::string& word) {
  std::string why;
  auto f = parse_cradle_fault(word, why);
  EXPECT_TRUE(f) << word << ": " << why;
  return f.value_or(CradleFault{});
}

// A factory-fresh pager in the cradle, its file made, then the fault.
struct FaultRig : PagerRig {
  explicit FaultRig(const std::string& word) {
    EXPECT_FALSE(pager.set_memory(SimulatedPager::kFactoryMemory));
    file_before = file_bytes(pager_file);
    pager.set_fault(fault_of(word));
  }
  // The key through a fresh pass of the main loop, up to the wait on its
  // result message (or the next item wait), where the keys run out.
  std::string message_after(int k) {
    keys.press(k);
    run_passes(*this);
    std::string line = text(25, 18, 40);
    return line.substr(0, line.find_last_not_of(' ') + 1);
  }
  std::vector<uint8_t> file_before;
};

struct FaultCase {
  const char* name;
  const char* word;
  int key;
  const char* message;
  bool file_kept;
  friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

class CradleFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(CradleFaults, GiveTheStationsMessage) {
  const FaultCase& c = GetParam();
  FaultRig rig(c.word);
  EXPECT_EQ(rig.message_after(c.key), c.message);
  if (c.file_kept) {
    EXPECT_EQ(file_bytes(rig.pager_file), rig.file_before);
  }
  EXPECT_EQ(rig.pager.protocol_errors(), std::vector<std::string>{});
}

constexpr const char* kNotInPlace = "Pager is not in proper position  !";
constexpr const char* kProgramFailed = "Program data is failure  !";
constexpr const char* kHeldLow = "port failed during transfer  !";  // "The printer port failed ..." from column 25

INSTANTIATE_TEST_SUITE_P(
    Sim, CradleFaults,
    ::testing::Values(FaultCase{"EmptyRead", "empty", key::kF3, kNotInPlace, true},
                      FaultCase{"EmptyProgram", "empty", key::kSpace, kProgramFailed, true},
                      FaultCase{"EmptyVerify", "empty", key::kF9, "Verify  data is error    !", true},
                      FaultCase{"NoAckRead", "no-ack", key::kF3, kNotInPlace, true},
                      FaultCase{"NoAckProgram", "no-ack", key::kSpace, kProgramFailed, true},
                      // A line still low after the bus clocked it free is the port's failure.
                      FaultCase{"StuckLowRead", "stuck-low", key::kF3, kHeldLow, true},
                      FaultCase{"StuckLowProgram", "stuck-low", key::kSpace, kHeldLow, true},
                      FaultCase{"StuckLowVerify", "stuck-low", key::kF9, kHeldLow, true},
                      FaultCase{"FlakyRead", "flaky=1", key::kF3, "Read data is complete   !", true},
                      FaultCase{"FlakyEveryRow", "flaky=1", key::kSpace, kProgramFailed, true},
                      FaultCase{"FlakyLastRow", "flaky=8", key::kSpace, kProgramFailed, false},
                      FaultCase{"OtherAgentRead", "other-agent=33", key::kF3, "AGENT'S PASS WORDS ERROR   !", false},
                      // Programming overwrites whatever pager is in the cradle.
                      FaultCase{"OtherAgentProgram", "other-agent=33", key::kSpace, "Program data is complete  !",
                                false}),
    [](const auto& info) { return std::string(info.param.name); });

// With the data line held low a read would be a pager of zeros and the
// read-back of an all-zero image would match: neither happens.
TEST(CradleFault, StuckLowIsAPortFailureNotAPagerOfZeros) {
  FaultRig rig("stuck-low");
  uint32_t before = capcode(rig.st.image(), 1);
  rig.message_after(key::kF3);
  EXPECT_NE(rig.row(20).find("the data line is held low"), std::string::npos) << rig.row(20);
  EXPECT_EQ(capcode(rig.st.image(), 1), before);
  EXPECT_NE(get(rig.st.image(), field::agent_code), 0u);
  for (int n = 1; n <= 6; ++n) set_capcode(rig.st.image(), n, 0);
  EXPECT_EQ(rig.message_after(key::kSpace), kHeldLow) << "an all-zero image is not programmed";
}

// The count runs over the pager's life: with N = 9 the first programming
// takes all 8 rows and the second loses its first.
TEST(CradleFault, FlakyCountsRowWritesAcrossRuns) {
  FaultRig rig("flaky=9");
  EXPECT_EQ(rig.message_after(key::kSpace), "Program data is complete  !");
  auto first = rig.image_pager_part();
  set(rig.st.image(), field::signal_polarity, 1);  // row 0
  set_capcode(rig.st.image(), 1, 4242);             // rows 2 to 4
  EXPECT_EQ(rig.message_after(key::kSpace), "Program data is failure  !");
  // Row 0 kept the first run's bytes; the rows after it took the second's.
  SimulatedPager::Memory m = rig.pager.memory();
  auto second = rig.image_pager_part();
  EXPECT_TRUE(std::equal(m.begin(), m.begin() + kPagerRowBytes, first.begin()));
  EXPECT_TRUE(std::equal(m.begin() + kPagerRowBytes, m.end(), second.begin() + kPagerRowBytes));
}

// Another agent's pager is in the cradle from the first claim on, until a
// programming makes it the agent's own.
TEST(CradleFault, OtherAgentsPagerBecomesOwnByProgramming) {
  FaultRig rig("other-agent=c3");
  EXPECT_EQ(rig.message_after(key::kF3), "AGENT'S PASS WORDS ERROR   !");
  EXPECT_EQ(rig.st.old_16[field::agent_code.byte], 0xC3);
  EXPECT_EQ(rig.message_after(key::kF3), "AGENT'S PASS WORDS ERROR   !");
  EXPECT_EQ(rig.message_after(key::kSpace), "Program data is complete  !");
  rig.message_after(key::kF3);
  EXPECT_EQ(rig.st.flag1, Notice::none);  // the notice was shown
  EXPECT_EQ(rig.st.old_16[field::agent_code.byte], kAgent);
}

}  // namespace
}  // namespace qm::test
