// SPDX-License-Identifier: GPL-2.0-or-later
// qmprog read, verify and cable, and the statuses every production command
// ends with.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "image/fields.h"
#include "cli/cable_check.h"
#include "production/production_rig.h"
#include "records/log_entries.h"
#include "support/json_value.h"
#include "support/link_rig.h"

namespace qm::test {
namespace {

// Runs the production commands on simulated cradles and checks the exit status, the messages, the
// log and the files left behind. A table of failing set-ups goes through one parameterised test,
// and separate tests follow for clean runs, a log that cannot be written, reading and verifying,
// protected output files and the cable check. The statuses expected are 0 for success, 1 when a
// pager, a record or the cable check fails, 2 for a wrong command line, and 3 when a file, a
// password, a port or the input stops the command. Set-up has to come before rig.run, and later
// runs on the same rig build on what earlier ones left.
struct StatusCase {
  const char* what;
  std::vector<std::string> args;
  int status;
  // Looked for anywhere in the text, so a row may give just the part that matters.
  const char* said;  // on standard error
  // Changes the rig after it is built and before the command runs; a row without one uses the rig
  // as it stands.
  std::function<void(ProductionRig&)> before = nullptr;
};

class ExitStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ExitStatus, IsSaidOnStandardError) {
  const StatusCase& c = GetParam();
  ProductionRig rig;
  // Has to precede the run, because it replaces files the command will read, such as pw with the
  // wrong password in it.
  if (c.before) c.before(rig);
  auto r = rig.run(c.args);
  EXPECT_EQ(r.status, c.status) << c.what << ": " << r.err;
  EXPECT_NE(r.err.find(c.said), std::string::npos) << c.what << ": " << r.err;
}

const std::vector<std::string> kPw = {"--password-file", "pw"};
std::vector<std::string> cmd(std::vector<std::string> a) {
  // Added at the end, so the command word stays first.
  a.insert(a.end(), kPw.begin(), kPw.end());
  return a;
}

// The password rows write pw with mode 0600, because a file that others may read is refused for
// that alone, as the 0644 row shows. The row with no terminal leaves out --password-file on
// purpose, so it cannot go through cmd(). The row with two names for one cradle shows that names
// are compared as files, not as text: ./a.sim and a.sim count as the same.
INSTANTIATE_TEST_SUITE_P(
    ProductionCommands, ExitStatus,
    ::testing::Values(
        StatusCase{"no cradle", cmd({"program", "batch.cfg"}), 2, "qmprog: program needs a cradle"},
        StatusCase{"no configuration", cmd({"program", "-s", "a.sim"}), 2, "needs one configuration file"},
        StatusCase{"a step of 3", cmd({"program", "batch.cfg", "-s", "a.sim", "--step", "3"}), 2,
                   "--step takes 1, 2 or 1,2"},
        StatusCase{"a cradle twice", cmd({"program", "batch.cfg", "-s", "a.sim", "-s", "a.sim"}), 2, "named twice"},
        StatusCase{"--continue without a batch", cmd({"program", "batch.cfg", "-s", "a.sim", "--continue"}), 2,
                   "--continue needs --batch"},
        StatusCase{"-o to verify", cmd({"verify", "batch.cfg", "-s", "a.sim", "-o", "x"}), 2,
                   "verify takes no option '-o'"},
        StatusCase{"a wrong password", {"program", "batch.cfg", "-s", "a.sim", "--password-file", "pw"}, 3,
                   "qmprog: pw: wrong password", [](ProductionRig& r) { r.write("pw", "123457\n", 0600); }},
        StatusCase{"an empty password file", {"read", "-s", "a.sim", "--password-file", "pw"}, 3,
                   "qmprog: pw: the password file is empty", [](ProductionRig& r) { r.write("pw", "", 0600); }},
        StatusCase{"a password file with a blank first line", {"read", "-s", "a.sim", "--password-file", "pw"}, 3,
                   "qmprog: pw: the password file is empty", [](ProductionRig& r) { r.write("pw", " \n123456\n", 0600); }},
        StatusCase{"the agent file as the configuration", cmd({"program", "QM300P2.DAT", "-s", "a.sim"}), 3,
                   "qmprog: QM300P2.DAT: this is the agent file, not a configuration"},
        StatusCase{"the agent file to verify against", cmd({"verify", "./QM300P2.DAT", "-s", "a.sim"}), 3,
                   "qmprog: ./QM300P2.DAT: this is the agent file, not a configuration"},
        StatusCase{"one cradle under two names", cmd({"program", "batch.cfg", "-s", "./a.sim", "-s", "a.sim"}), 2,
                   "the cradle a.sim is named twice"},
        StatusCase{"a password file others may read", {"read", "-s", "a.sim", "--password-file", "pw"}, 3,
                   "pw: refused, since others than its owner may read it",
                   [](ProductionRig& r) { r.write("pw", "123456\n", 0644); }},
        StatusCase{"no terminal to ask on", {"read", "-s", "a.sim"}, 3,
                   "no terminal to ask on (or give --password-file FILE)"},
        StatusCase{"no agent file", cmd({"program", "batch.cfg", "-s", "a.sim"}), 3, "QM300P2.DAT cannot be read",
                   [](ProductionRig& r) { std::filesystem::remove(r.path("QM300P2.DAT")); }},
        StatusCase{"a log that is no log", cmd({"program", "batch.cfg", "-s", "a.sim", "--log", "batch.cfg"}), 3,
                   "qmprog: batch.cfg: "},
        StatusCase{"a registry that is missing", cmd({"program", "batch.cfg", "-s", "a.sim", "--registry", "x.csv"}),
                   3, "qmprog: x.csv: "},
        StatusCase{"a configuration that is none", cmd({"program", "pw", "-s", "a.sim"}), 3,
                   "qmprog: pw: not a configuration file"},
        StatusCase{"a cradle that cannot be used", cmd({"program", "batch.cfg", "-s", "a.sim"}), 3,
                   "qmprog: sim:a.sim: not a pager file",
                   [](ProductionRig& r) { r.write("a.sim", "short"); }},
        StatusCase{"a pager that fails", cmd({"program", "batch.cfg", "-s", "a.sim", "--once"}), 1,
                   "qmprog: ", [](ProductionRig& r) { r.cradles["a.sim"].faulty = {1}; }}));

TEST(ExitStatus, ZeroWhenEveryPagerIsComplete) {
  ProductionRig rig;
  auto r = rig.run(cmd({"program", "batch.cfg", "-s", "a.sim", "-s", "b.sim", "--once", "--step", "1"}));
  EXPECT_EQ(r.status, 0) << r.err;
  // Success also means silence: a warning on standard error would fail this even with status 0.
  EXPECT_EQ(r.err, "");
}

// A record the log did not take leaves the pager not done with: the run
// says so in its status, and the run marker keeps the record for the next
// start on that log.
TEST(ExitStatus, OneWhenARecordCouldNotBeWritten) {
  ProductionRig rig;
  rig.cradles["p.sim"].stays = true;
  // Fails the append call alone, with the error of a full disk. Other calls get 0 and go ahead,
  // which is how the run marker can still be written.
  rig.files.fail = [](std::string_view call) { return call == "append" ? -ENOSPC : 0; };
  auto r = rig.run(cmd({"program", "batch.cfg", "-s", "p.sim", "--once"}));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("qmprog: 1 record waits for the programming log"), std::string::npos) << r.err;
  // The marker's record says complete, so the pager itself was programmed and status 1 comes from
  // the log alone.
  EXPECT_NE(rig.read("programming-log.csv.running").find(",program,complete,"), std::string::npos);
}

TEST(ReadAndVerify, AReadSavedFileVerifiesAgainstThePagerAndAChangeIsNamedByField) {
  ProductionRig rig;
  // Keeps the programmed pager in the cradle between runs; the read and both verifies below depend
  // on finding that same pager.
  rig.cradles["p.sim"].stays = true;
  auto r = rig.run(cmd({"program", "batch.cfg", "-s", "p.sim", "--once"}));
  ASSERT_EQ(r.status, 0) << r.err;
  r = rig.run(cmd({"read", "-s", "p.sim", "-o", "saved.cfg"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(rig.read("saved.cfg").size(), 128u);
  // With -o the pager goes to the file and nothing is printed.
  EXPECT_EQ(r.out, "");
  r = rig.run(cmd({"verify", "saved.cfg", "-s", "p.sim"}));
  EXPECT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_EQ(r.out, "the pager holds saved.cfg\n");

  std::string cfg = rig.read("saved.cfg");
  // set_capcode works on the image inside a working block, so the saved file is laid over a
  // default block, capcode 1 is changed from 30018 to 30050, and the first kBlockBytes are written
  // out as a new configuration.
  WorkingBlock b = default_block();
  std::copy(cfg.begin(), cfg.end(), b.begin());
  set_capcode(std::span(b).first<kImageBytes>(), 1, 30050);
  rig.write("other.cfg", std::string(b.begin(), b.begin() + kBlockBytes));
  r = rig.run(cmd({"verify", "other.cfg", "-s", "p.sim"}));
  EXPECT_EQ(r.status, 1);
  // The file's value comes first and the pager's second: 30050 against 30018, with the rest of the
  // field equal.
  EXPECT_NE(r.out.find("Capcode #1: other.cfg 30050 ON AAAA PPPP, pager 30018 ON AAAA PPPP\n"), std::string::npos)
      << r.out;

  // Each is on record as F3 and F9 record it.
  LogReading log = parse_log("log", rig.read("programming-log.csv"), [](const ProgramEntry&) {});
  // The callback does nothing because only the reading's own verdict counts here: the text is a
  // log and no line of it failed to parse.
  ASSERT_TRUE(log.is_log && log.failure.empty()) << log.failure;
  std::string text = rig.read("programming-log.csv");
  EXPECT_NE(text.find(",read,complete,sim:p.sim,12,12,30018,ON,"), std::string::npos) << text;
  EXPECT_NE(text.find(",verify,complete,sim:p.sim,12,12,30018,ON,"), std::string::npos) << text;
  // The failed verify is logged with 30018, the capcode in the pager, not the 30050 of the file it
  // was compared with.
  EXPECT_NE(text.find(",verify,failure,sim:p.sim,12,12,30018,ON,"), std::string::npos) << text;
}

TEST(ReadAndVerify, ReadPrintsThePagerAsShowDoesAndAnEmptyCradleIsNoRead) {
  ProductionRig rig;
  rig.cradles["p.sim"].stays = true;
  auto r = rig.run(cmd({"program", "batch.cfg", "-s", "p.sim", "--once", "--batch", "X"}));
  ASSERT_EQ(r.status, 0) << r.err;
  r = rig.run(cmd({"read", "-s", "p.sim"}));
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.out.starts_with("Capcode #1             - 30018 ON AAAA PPPP\n")) << r.out;
  EXPECT_NE(r.out.find("Agent Code             - 12\n"), std::string::npos) << r.out;
  r = rig.run(cmd({"read", "-s", "p.sim", "--json"}));
  ASSERT_EQ(r.status, 0) << r.err;
  std::string why;
  auto json = parse_json(r.out, why);
  ASSERT_TRUE(json) << why << ": " << r.out;
  EXPECT_EQ((*json)["port"].string, "sim:p.sim");
  EXPECT_EQ((*json)["capcode1"]["capcode"].number, 30018);

  // A second cradle on the same rig, so p.sim and its pager are left as they were.
  rig.cradles["q.sim"].never_a_pager = true;
  r = rig.run(cmd({"read", "-s", "q.sim"}));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "qmprog: no pager answered: the cradle is empty\n");
}

// read -o never replaces a file the run holds, as F4 never does: refused
// before the pager is read or anything recorded, the file as it was.
struct HeldFile {
  const char* name;
  // Extra options for the row, put after the ones every row shares.
  std::vector<std::string> args;
  // Serves both as the -o target and as the file whose contents are compared before and after.
  const char* file;
  // Matched as the start of standard error. The agent file's row stops after the file name, so its
  // reason is left open.
  const char* said;
};

TEST(ReadOutput, RefusesEveryFileTheRunHolds) {
  // The test itself creates own.csv and p.sim but no marker or reservation, so those rows are
  // about the name given to -o. The marker numbers 2 and 40 check that the refusal does not end at
  // sixteen.
  const HeldFile cases[] = {
      {"its log", {"--log", "own.csv"}, "own.csv", "qmprog: cannot write own.csv: this is the programming log\n"},
      {"the log's run marker", {}, "programming-log.csv.running.2",
       "qmprog: cannot write programming-log.csv.running.2: this is a run marker of the programming log\n"},
      {"a run marker past the first sixteen", {}, "programming-log.csv.running.40",
       "qmprog: cannot write programming-log.csv.running.40: this is a run marker of the programming log\n"},
      {"a capcode reservation", {}, "programming-log.csv.capcode1-30018",
       "qmprog: cannot write programming-log.csv.capcode1-30018: this is a capcode 1 reservation beside the "
       "programming log\n"},
      {"the password file", {}, "pw", "qmprog: cannot write pw: this is the password file\n"},
      {"the pager's file", {}, "p.sim", "qmprog: cannot write p.sim: this is the simulated pager's file\n"},
      {"the agent file", {}, "QM300P2.DAT", "qmprog: cannot write QM300P2.DAT: "},
  };
  for (const HeldFile& c : cases) {
    ProductionRig rig;
    rig.cradles["p.sim"].stays = true;
    rig.write("own.csv", "");
    rig.write("p.sim", "");
    // Taken before the run, so that the comparison afterwards shows the refused file was not
    // touched.
    std::string before = rig.read(c.file);
    std::vector<std::string> args = cmd({"read", "-s", "p.sim", "-o", c.file});
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto r = rig.run(args);
    EXPECT_EQ(r.status, 3) << c.name;
    EXPECT_TRUE(r.err.starts_with(c.said)) << c.name << ": " << r.err;
    EXPECT_EQ(rig.read(c.file), before) << c.name;
    // In the --log row the log is own.csv instead, and its unchanged contents show the same thing.
    EXPECT_FALSE(std::filesystem::exists(rig.path("programming-log.csv"))) << c.name << ": nothing recorded";
    // Neither count can be below zero, so a sum of 0 means both are 0: no pager was put in and
    // none programmed.
    EXPECT_EQ(rig.cradles["p.sim"].programming_runs + rig.cradles["p.sim"].inserted, 0) << c.name;
  }
}

TEST(Cable, AnEmptyCradleFollowsDataOutAndEveryLineNamesItsPin) {
  ProductionRig rig;
  rig.cradles["c.sim"].never_a_pager = true;
  // --hold times each level, so the run gets by without anyone to press ENTER.
  auto r = rig.run({"cable", "-s", "c.sim", "--hold", "1"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The two "right" lines are the heart of the check: with no pager to drive it, the data line
  // must read high when data out is let go and low when it is pulled low.
  for (const char* pin : {"DB25 pin 2 (D0, the clock) high", "DB25 pin 3 (D1, data out) low",
                          "DB25 pins 4, 5, 6 (D2-D4) low", "DB25 pins 7, 8, 9 (D5-D7) high",
                          "with data out let go: high (right)", "with data out pulled low: low (right)",
                          "the cable is right"})
    EXPECT_NE(r.out.find(pin), std::string::npos) << pin << "\n" << r.out;
}

// A pager in the cradle answers for the data line: never "right".
TEST(Cable, APagerInTheCradleIsToldToBeTakenOut) {
  // Without never_a_pager the cradle has a pager in it, and stays keeps it there for the whole
  // check.
  ProductionRig rig;
  rig.cradles["c.sim"].stays = true;
  auto r = rig.run({"cable", "-s", "c.sim", "--hold", "1"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.out.find("a pager answers in the cradle: take it out and check again\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("the cable is right"), std::string::npos) << r.out;
}

// The level a meter reads is the adapter's own, once it is open.
TEST(Cable, TheHighLevelIsTheChipsOwn) {
  UsbRig rig;
  rig.pager.set_cradle_empty(true);
  std::string said;
  CableSteps steps;
  // Moves on at once at every level, so the check runs through without waiting.
  steps.next = [] { return true; };
  // Calls the check directly on the USB port rather than through the command, collecting the lines
  // it would report in said.
  CableCheck check = check_cable(rig.usb_port, rig.pf, steps, [&](const std::string& line) { said += line + "\n"; });
  EXPECT_TRUE(check.right) << said << check.trouble.value_or("");
  EXPECT_NE(said.find("DB25 pin 3 (D1, data out) high: about 5 V (on an FT232R with VCCIO at 5 V)\n"),
            std::string::npos)
      << said;
  EXPECT_EQ(said.find("3.3 V"), std::string::npos) << said;
}

// At a terminal each level stands until ENTER; --hold times them still.
TEST(Cable, EnterStepsToTheNextLevel) {
  ProductionRig rig;
  rig.cradles["c.sim"].never_a_pager = true;
  int keys = 0;
  // Counts each call and returns true every time, so the input never ends during this run.
  rig.enter = [&keys] { return ++keys > 0; };
  auto r = rig.run({"cable", "-s", "c.sim"});
  EXPECT_EQ(r.status, 0) << r.err;
  // One ENTER for each level, eight in all.
  EXPECT_EQ(keys, 8);
  EXPECT_NE(r.out.find("Press ENTER for each next level."), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("DB25 pin 3 (D1, data out) high: about 5 V (a printer port's own: 2.4 V or more)\n"),
            std::string::npos)
      << r.out;

  keys = 0;
  // The hook is still in place, so a count of 0 shows that --hold never asks for a key.
  r = rig.run({"cable", "-s", "c.sim", "--hold", "2"});
  EXPECT_EQ(keys, 0);
  EXPECT_NE(r.out.find("Each level stands for 2 seconds."), std::string::npos) << r.out;

  // keys is 0 again here, so the calls give 1 < 3, 2 < 3 and then 3 < 3, which is false at the
  // third level.
  rig.enter = [&keys] { return ++keys < 3; };  // the input ends at the third level
  r = rig.run({"cable", "-s", "c.sim"});
  // Status 3, not the 1 of a failed check: the steps were cut short, so there is no verdict on the
  // cable.
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("the input ended before the last level"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace qm::test
