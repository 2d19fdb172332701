// SPDX-License-Identifier: GPL-2.0-or-later
// Faults rehearsed on the command line, a cradle that waits too long, a port
// that comes back, and a stepped pager verified against what it was given.
#include <gtest/gtest.h>

#include <filesystem>

#include "image/fields.h"
#include "production/production_rig.h"
#include "records/log_entries.h"
#include "sim/pager_by_file.h"

namespace qm::test {
namespace {

// Runs the program, read, verify and cable commands inside a ProductionRig and checks their exit
// status, standard error, output and log rows. A test first scripts its cradles by name in
// rig.cradles, or swaps in its own port through open_instead, and then calls run with arguments
// that cmd completes with the password file. Log results come back through programming_runs, which
// parses programming-log.csv. The log and the cradles last as long as the rig, so a later run in
// the same test meets what earlier ones left. The as-given verify tests build on this: Programmed
// makes a two-cradle run first, and they verify its second pager.
std::vector<std::string> cmd(std::vector<std::string> a) {
  a.push_back("--password-file");
  a.push_back(ProductionRig::kPasswordFile);
  return a;
}

// Entries are copied out of the callback in the order parse_log hands them over, so callers can
// index and compare them after the log text is gone.
std::vector<ProgramEntry> programming_runs(ProductionRig& rig) {
  std::vector<ProgramEntry> runs;
  parse_log("log", rig.read("programming-log.csv"), [&](const ProgramEntry& e) { runs.push_back(e); });
  return runs;
}

struct FaultCase {
  const char* what;
  std::vector<std::string> args;
  int status;
  const char* said;  // on standard error
};

// Status 1 goes with a pager that fails, is absent or belongs to another agent, 3 with the data
// line, and 2 with a command line that is refused. Place matters for the option: the same word,
// empty, is refused after -p and before -s.
TEST(Fault, EachCommandActsItOutOrRefusesTheWord) {
  const FaultCase cases[] = {
      {"a pager that loses every row", {"program", "batch.cfg", "-s", "a.sim", "--fault", "flaky=1", "--once"}, 1,
       "qmprog: 1 pager failed"},
      {"a pager that answers no address", {"read", "-s", "a.sim", "--fault", "no-ack"}, 1,
       "qmprog: no pager answered: the cradle is empty"},
      {"the data line held low", {"verify", "batch.cfg", "-s", "a.sim", "--fault", "stuck-low"}, 3,
       "the data line"},
      {"another agent's pager", {"read", "-s", "a.sim", "--fault", "other-agent=33"}, 1,
       "qmprog: the pager carries agent code 33, not yours"},
      {"an unknown word", {"read", "-s", "a.sim", "--fault", "wobbly"}, 2, "qmprog: unknown fault 'wobbly'"},
      {"a fault for a real port", {"read", "-p", "/dev/parport0", "--fault", "empty"}, 2,
       "--fault follows the -s cradle it is for"},
      {"a fault for no cradle", {"read", "--fault", "empty", "-s", "a.sim"}, 2,
       "--fault follows the -s cradle it is for"},
      {"to cable", {"cable", "-s", "a.sim", "--fault", "empty"}, 2, "cable takes no option '--fault'"},
  };
  for (const FaultCase& c : cases) {
    // A new rig for each case keeps one case's cradle scripts and log rows out of the next.
    ProductionRig rig;
    rig.cradles["a.sim"].stays = true;
    auto r = rig.run(cmd(c.args));
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
    // Only a fragment is looked for, so a case passes whatever else the command says around it.
    EXPECT_NE(r.err.find(c.said), std::string::npos) << c.what << ": " << r.err;
  }
}

// Only the cradle it follows acts it out.
TEST(Fault, FollowsItsCradle) {
  ProductionRig rig;
  rig.cradles["a.sim"].stays = true;
  rig.cradles["b.sim"].stays = true;
  // The fault stands after the second -s, so it belongs to b.sim, and a.sim programs normally.
  auto r = rig.run(cmd({"program", "batch.cfg", "-s", "a.sim", "-s", "b.sim", "--fault", "flaky=1", "--once",
                        "--step", "1"}));
  // One failed cradle is enough for status 1, although the other completed.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("sim:a.sim: complete"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("sim:b.sim: failed"), std::string::npos) << r.out;
}

// The production commands' own simulated cradle, whose file is removed
// after a given number of data writes of a claim.
class PulledMidWrite : public PagerByFile {
 public:
  // The base class gets the file name and the rig's file system; path is the same file's full
  // path, needed because the removal goes straight to std::filesystem.
  PulledMidWrite(const Clock& clock, const std::string& file, FileSystem& fs, std::string path, int after)
      : PagerByFile(clock, file, fs), path_(std::move(path)), after_(after) {}
  std::optional<PortError> claim() override {
    // Counting starts again here, so the limit applies within one claim and not over the life of
    // the port.
    writes_ = 0;
    return PagerByFile::claim();
  }
  void write_data(uint8_t value) override {
    // The count is raised before the comparison: with 3000, the file goes just before the 3000th
    // write is passed on, after 2999 have gone through. Testing for equality removes it once per
    // claim, and a limit of -1 is not met because the count runs upward from 1.
    if (++writes_ == after_) std::filesystem::remove(path_);
    PagerByFile::write_data(value);
  }

 private:
  std::string path_;
  int after_;
  int writes_ = 0;
};

TEST(PagerFile, RemovedMidWriteIsAPagerTakenOutAndNoRunIsComplete) {
  ProductionRig rig;
  rig.write("p.sim", "");
  // The run gets its port from this function instead of the rig's scripted cradles. The lambda
  // holds the rig by reference, so the rig must outlive the run.
  rig.open_instead = [&rig](const NamedCradle& named, Platform& host) -> std::unique_ptr<CradlePort> {
    return std::make_unique<PulledMidWrite>(host.clock, named.sim, *host.fs, rig.path(named.sim), 3000);
  };
  auto r = rig.run(cmd({"program", "batch.cfg", "-s", "p.sim", "--once"}));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("sim:p.sim: failed: no pager answered the read-back (taken out?)"), std::string::npos)
      << r.out;
  // Checked after the run, this also shows that the writes following the removal did not create
  // the file anew.
  EXPECT_FALSE(std::filesystem::exists(rig.path("p.sim"))) << "no row went in after it was taken out";
  auto runs = programming_runs(rig);
  // Stops the test here if the log has no run, since the next line indexes the first entry.
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_NE(result_text(runs[0].result), "complete");
}

// A pager file left alone is programmed through the same cradle.
TEST(PagerFile, LeftInIsProgrammed) {
  ProductionRig rig;
  rig.write("p.sim", "");
  rig.open_instead = [&rig](const NamedCradle& named, Platform& host) -> std::unique_ptr<CradlePort> {
    return std::make_unique<PulledMidWrite>(host.clock, named.sim, *host.fs, rig.path(named.sim), -1);
  };
  auto r = rig.run(cmd({"program", "batch.cfg", "-s", "p.sim", "--once"}));
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  // The file started empty, so its 48 bytes were all written by this run.
  EXPECT_EQ(rig.read("p.sim").size(), 48u);
}

TEST(Wait, OnceEndsACradleWithNoPagerAfterTheWaitWithItsOwnStatus) {
  ProductionRig rig;
  rig.cradles["a.sim"].stays = true;
  rig.cradles["b.sim"].never_a_pager = true;
  auto r = rig.run(cmd({"program", "batch.cfg", "-s", "a.sim", "-s", "b.sim", "--once", "--step", "1"}));
  // Status 4 tells an empty cradle from a failed pager: a.sim completed one and nothing failed,
  // yet the run did not do all it was asked.
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_EQ(r.err, "qmprog: sim:b.sim: no pager was put in within 60 s; that cradle programmed nothing\n");
  EXPECT_NE(r.out.find("sim:b.sim: done: no pager within 60 s"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("complete 1, failed 0"), std::string::npos) << r.out;

  // With --wait 5 the limit in the message is 5 s; the run above, without the option, waited 60 s.
  r = rig.run(cmd({"program", "batch.cfg", "-s", "b.sim", "--once", "--wait", "5", "--allow-repeat"}));
  EXPECT_EQ(r.status, 4) << r.err;
  EXPECT_NE(r.err.find("within 5 s"), std::string::npos) << r.err;

  // A port that never answers under --once ends at the wait too.
  rig.cradles["u.sim"].unplugged_after = 10;
  r = rig.run(cmd({"program", "batch.cfg", "-s", "u.sim", "--once", "--wait", "5", "--allow-repeat"}));
  // An unplugged port counts as a failure, status 1, and not as a cradle nobody filled, status 4.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("sim:u.sim: cannot go on: sim:u.sim: the cradle was unplugged"), std::string::npos) << r.out;

  // Zero, a word and a negative number are refused as usage errors, status 2, so none of them
  // reaches the wait that would end in 4.
  for (const char* bad : {"0", "x", "-1"}) {
    r = rig.run(cmd({"program", "batch.cfg", "-s", "b.sim", "--once", "--wait", bad}));
    EXPECT_EQ(r.status, 2) << bad;
  }
  r = rig.run(cmd({"program", "batch.cfg", "-s", "b.sim", "--wait", "5"}));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("--wait goes with --once"), std::string::npos) << r.err;
}

// An adapter unplugged mid-write and plugged back: the pager is on record
// as interrupted, its capcode 1 held, and the cradle programs the next
// pagers with the next pairs.
TEST(Unplugged, ThePortIsTriedAgainAtTheCradlesNextPager) {
  ProductionRig rig;
  CradleScript& cradle = rig.cradles["c.sim"];
  cradle.unplugged_after = 3000;
  cradle.unplugged_claims = 20;
  // The interrupted pager does not count towards --count 2: the log ends with three runs, 30018
  // interrupted, then 30019 and 30020 complete.
  auto r = rig.run(cmd({"program", "batch.cfg", "-s", "c.sim", "--step", "1", "--count", "2"}));
  // The count was reached, but a port that gave out during the run still makes the status 1.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("tried again each second"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("a cradle's port gave out during the run"), std::string::npos) << r.err;
  std::vector<std::string> seen;
  for (const ProgramEntry& e : programming_runs(rig))
    seen.push_back(std::string(result_text(e.result)) + " " + std::to_string(e.capcode1->value));
  EXPECT_EQ(seen, (std::vector<std::string>{"interrupted 30018", "complete 30019", "complete 30020"}));
}

// The capcodes a stepped pager was given, from the log.
struct Programmed {
  ProductionRig rig;
  Programmed() {
    rig.cradles["a.sim"].stays = true;
    rig.cradles["b.sim"].stays = true;
    // Stepping "1,2" moves both capcodes: the first pager gets 30018 and 900000, the second 30019
    // and 900001. Which cradle gets which pair is not assumed.
    auto r = rig.run(cmd({"program", "batch.cfg", "-s", "a.sim", "-s", "b.sim", "--once", "--step", "1,2",
                          "--batch", "B7"}));
    // A constructor cannot use gtest's ASSERT macros, which return from the function, so a failed
    // run is reported and the test carries on.
    EXPECT_EQ(r.status, 0) << r.err;
  }
  // The cradle whose pager got the second pair.
  std::string second() {
    // The port reads like "sim:b.sim"; dropping its first four characters leaves "b.sim", which
    // can follow -s.
    for (const ProgramEntry& e : programming_runs(rig))
      if (e.capcode1->value == 30019) return e.port.substr(4);
    // Empty means no run gave out 30019; callers assert against it before building a command.
    return "";
  }
};

TEST(VerifyAsGiven, ComparesWithTheCapcodesThePagerWasGiven) {
  Programmed p;
  std::string second = p.second();
  ASSERT_FALSE(second.empty());
  auto r = p.rig.run(cmd({"verify", "batch.cfg", "-s", second}));
  EXPECT_EQ(r.status, 1) << "CONFIG's own capcodes are the first pager's";

  r = p.rig.run(cmd({"verify", "batch.cfg", "-s", second, "--as-given"}));
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  // The time of the run follows "(given " and varies, so the text is checked in two pieces around
  // it.
  EXPECT_TRUE(r.out.starts_with("the pager holds batch.cfg with capcode 1 30019, capcode 2 900001 (given ")) << r.out;
  EXPECT_NE(r.out.find(" at sim:" + second + ", batch B7)\n"), std::string::npos) << r.out;
  std::string log = p.rig.read("programming-log.csv");
  // Verifying adds a row of its own to the log, carrying the capcodes compared and not those of
  // CONFIG.
  EXPECT_NE(log.find(",verify,complete,sim:" + second + ",12,12,30019,ON,900001,"), std::string::npos) << log;

  r = p.rig.run(cmd({"verify", "batch.cfg", "-s", second, "--capcode1", "30019", "--capcode2", "900001"}));
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  // Capcode 2 is left to CONFIG here, so 900000 is compared with the 900001 in the pager, and that
  // field is the one named.
  r = p.rig.run(cmd({"verify", "batch.cfg", "-s", second, "--capcode1", "30019"}));
  EXPECT_EQ(r.status, 1) << "capcode 2 as CONFIG has it: 900000";
  EXPECT_NE(r.out.find("Capcode #2"), std::string::npos) << r.out;
}

TEST(VerifyAsGiven, APagerWhoseCapcode1NoLogGaveIsSaid) {
  Programmed p;
  // This must come before the rename, because second() reads programming-log.csv.
  std::string second = p.second();
  // The other desk's log is not named: this desk's log never gave it.
  std::filesystem::rename(p.rig.path("programming-log.csv"), p.rig.path("desk1.csv"));
  auto r = p.rig.run(cmd({"verify", "batch.cfg", "-s", second, "--as-given"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "qmprog: the pager holds capcode 1 30019, which no complete programming run in the logs gave: it cannot "
            "be verified as given\n");
  // The verify that could not be done is still recorded, in a new log begun after the rename.
  EXPECT_NE(p.rig.read("programming-log.csv").find(",verify,failure,"), std::string::npos);
  // Naming the renamed log with --registry lets the search find the run that gave 30019.
  r = p.rig.run(cmd({"verify", "batch.cfg", "-s", second, "--as-given", "--registry", "desk1.csv"}));
  EXPECT_EQ(r.status, 0) << r.err << r.out;
}

TEST(VerifyAsGiven, OptionsThatDoNotGoTogetherAreUsageErrors) {
  const std::vector<std::vector<std::string>> cases = {
      {"verify", "batch.cfg", "-s", "a.sim", "--as-given", "--capcode1", "5"},
      {"verify", "batch.cfg", "-s", "a.sim", "--capcode2", "5"},
      {"verify", "batch.cfg", "-s", "a.sim", "--capcode1", "2097152"},
      {"verify", "batch.cfg", "-s", "a.sim", "--registry", "x.csv"},
      {"read", "-s", "a.sim", "--as-given"},
      {"program", "batch.cfg", "-s", "a.sim", "--capcode1", "5"},
  };
  for (const auto& args : cases) {
    ProductionRig rig;
    auto r = rig.run(cmd(args));
    // The shortest row has four words, so args[3] exists in each. As cmd works on a copy,
    // args.back() is still the row's own last word.
    EXPECT_EQ(r.status, 2) << args[3] << " " << args.back() << ": " << r.err;
  }
}

}  // namespace
}  // namespace qm::test
