// SPDX-License-Identifier: GPL-2.0-or-later
// Each way a transaction with the pager can end, through every caller: the
// station's F3, F9 and SPACE, and qmprog read, verify and program. One row
// of the table per ending; each caller's column says what it makes of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "image/block.h"
#include "production/production_rig.h"
#include "sim/cradle_fault.h"
#include "support/control_rig.h"
#include "support/link_rig.h"
#include "support/pager_bytes.h"

namespace qm::test {
namespace {

struct Command {
  int status;
  const char* said;  // on its output or standard error; "" for nothing on standard error
  const char* logged;  // the result word of its record
};

struct Ending {
  const char* name;
  const char* fault;     // the simulated cradle's, as --fault names it
  bool holds_image;      // the pager holds the image (the configuration) before
  int unplugged_after;   // the port goes away after this many line writes; 0: never
  // What the station says, from column 25 of row 18.
  const char* f3;
  const char* f9;
  const char* space;
  bool half_written;  // SPACE adds that the pager may be half written
  Command read, verify;
  std::optional<Command> program;  // nothing: the run waits for a pager
  friend void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }
};

constexpr const char* kPortFailed = "port failed during transfer  !";  // "The printer port failed ..."
constexpr const char* kEmpty = "qmprog: no pager answered: the cradle is empty";

const Ending kEndings[] = {
    {"Complete", "", true, 0, "Read data is complete   !", "Verify  data is right !", "Program data is complete  !",
     false, {0, "", "complete"}, {0, "", "complete"}, Command{0, "", "complete"}},
    {"ReadBackDiffers", "flaky=1", false, 0, "Read data is complete   !", "Verify  data is error    !",
     "Program data is failure  !", false, {0, "", "complete"}, {1, "", "failure"},
     Command{1, "bytes read back differ", "failure"}},
    {"Refused", "other-agent=33", false, 0, "AGENT'S PASS WORDS ERROR   !", "Verify  data is error    !",
     "Program data is complete  !", false, {1, "carries agent code 33, not yours", "refused"}, {1, "", "failure"},
     Command{0, "", "complete"}},
    {"EmptyCradle", "empty", false, 0, "Pager is not in proper position  !", "Verify  data is error    !",
     "Program data is failure  !", false, {1, kEmpty, "empty cradle"}, {1, kEmpty, "failure"}, std::nullopt},
    {"HeldLow", "stuck-low", true, 0, kPortFailed, kPortFailed, kPortFailed, false,
     {3, "the data line is held low", "port failed"}, {3, "the data line is held low", "port failed"},
     Command{1, "port failed: sim:p.sim: the data line is held low", "port failed"}},
    {"Unplugged", "", true, 300, kPortFailed, kPortFailed, kPortFailed, true,
     {3, "the cradle was unplugged", "port failed"}, {3, "the cradle was unplugged", "port failed"},
     Command{1, "the pager may be half written", "interrupted"}},
};

class OneTransaction : public ::testing::TestWithParam<Ending> {};

std::string trimmed(std::string s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

TEST_P(OneTransaction, TheStationSaysIt) {
  const Ending& e = GetParam();
  for (int key : {key::kF3, key::kF9, key::kSpace}) {
    PagerRig rig;
    ASSERT_FALSE(rig.pager.set_memory(e.holds_image ? rig.image_pager_part() : SimulatedPager::kFactoryMemory));
    if (*e.fault) {
      std::string why;
      rig.pager.set_fault(parse_cradle_fault(e.fault, why).value());
    }
    ProxyPort dying(rig.port);
    if (e.unplugged_after) {
      dying.fail_after = e.unplugged_after;
      rig.pf.lpt[0] = rig.st.Lpt_addr[0] = &dying;
    }
    rig.keys.press(key);
    run_passes(rig);
    const char* want = key == key::kF3 ? e.f3 : key == key::kF9 ? e.f9 : e.space;
    EXPECT_EQ(trimmed(rig.text(25, 18, 40)), want) << key;
    bool half = false;
    for (int y = 18; y <= 22; ++y) half = half || rig.row(y).find("half written") != std::string::npos;
    EXPECT_EQ(half, key == key::kSpace && e.half_written) << key;
  }
}

// The last record's result word in the rig's log.
std::string last_result(const ProductionRig& rig) {
  std::string log = rig.read("programming-log.csv");
  size_t line = log.rfind('\n', log.size() - 2);
  std::string last = log.substr(line + 1);
  // time,operation,result,...
  size_t a = last.find(',');
  size_t b = last.find(',', a + 1);
  size_t c = last.find(',', b + 1);
  return last.substr(b + 1, c - b - 1);
}

void expect_command(const Ending& e, const char* what, const Command& want, std::vector<std::string> args) {
  ProductionRig rig;
  CradleScript& script = rig.cradles["p.sim"];
  script.stays = true;
  script.fault = e.fault;
  script.unplugged_after = e.unplugged_after;
  std::string cfg = rig.read(ProductionRig::kConfig);
  WorkingBlock b = default_block();
  std::copy(cfg.begin(), cfg.end(), b.begin());
  script.memory = e.holds_image ? pager_part(std::span(b).first<kImageBytes>()) : SimulatedPager::kFactoryMemory;
  args.insert(args.end(), {"-s", "p.sim", "--password-file", "pw"});
  auto r = rig.run(args);
  EXPECT_EQ(r.status, want.status) << what << ": " << r.err;
  if (*want.said) {
    EXPECT_NE((r.out + r.err).find(want.said), std::string::npos) << what << ": " << r.out << r.err;
  } else {
    EXPECT_EQ(r.err, "") << what;
  }
  EXPECT_EQ(last_result(rig), want.logged) << what;
  if (std::string(what) == "read") {
    EXPECT_EQ(std::filesystem::exists(rig.path("got.cfg")), want.status == 0);
  }
}

TEST_P(OneTransaction, EachCommandTellsItWithItsStatus) {
  const Ending& e = GetParam();
  expect_command(e, "read", e.read, {"read", "-o", "got.cfg"});
  expect_command(e, "verify", e.verify, {"verify", ProductionRig::kConfig});
  if (e.program) expect_command(e, "program", *e.program, {"program", ProductionRig::kConfig, "--once"});
}

INSTANTIATE_TEST_SUITE_P(Endings, OneTransaction, ::testing::ValuesIn(kEndings),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm::test
