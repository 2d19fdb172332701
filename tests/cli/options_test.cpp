// SPDX-License-Identifier: GPL-2.0-or-later
// The command line: every accepted form, every usage error with its status,
// and help and version that cannot be written.
#include "cli/options.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "cli/version.h"
#include "sim/cradle_fault.h"

namespace qm::test {
namespace {

// Checks how a command line is read and answered. The tests hand plain words to answer(), which
// builds an argv, parses it and, unless the result is to run, has print_answer write to temporary
// files whose text and status come back in an Answer. Two parameterised tables drive most of it:
// one compares the parsed options with an expected set, the other compares the first line of the
// error text. The remaining tests cover help and version, a standard output that refuses writes,
// and the words show and diff.
struct Answer {
  CommandLine cl;
  // Holds -1 only until answer() sets it: 0 for a run, otherwise what print_answer returned.
  int status = -1;
  std::string out, err;
};

// Reads a stream from its start and closes it, so the caller must not use or close f afterwards. A
// stream that cannot be read, such as one opened only for writing, gives an empty string.
std::string contents(std::FILE* f) {
  // A stream open for update needs a flush or a repositioning between writing and reading; the
  // rewind does this and goes back to the first byte.
  std::rewind(f);
  std::string s;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  std::fclose(f);
  return s;
}

// Takes ownership of out, which contents() closes. The default argument is evaluated at each call,
// so every call without its own stream gets a fresh temporary file. args is taken by value because
// the program name is added to it.
Answer answer(std::vector<std::string> args, std::FILE* out = std::tmpfile()) {
  // Must come before the pointers are collected: inserting moves the strings, and pointers taken
  // earlier would no longer be good.
  args.insert(args.begin(), "qmprog");
  std::vector<char*> argv;
  // These point into the strings of args, so args must stay unchanged until the parsing is done.
  for (auto& a : args) argv.push_back(a.data());
  // Ends argv with a null pointer, as main() would receive it. It is not counted in the size
  // passed to the parser: {"--sim", "p.sim"} gives a count of 3 and four pointers.
  argv.push_back(nullptr);
  Answer a;
  a.cl = parse_command_line(static_cast<int>(args.size()), argv.data(), fault_word_problem);
  std::FILE* err = std::tmpfile();
  // A run has nothing to print, so print_answer is skipped and both texts come back empty.
  a.status = a.cl.action == CommandLine::Action::run ? 0 : print_answer(a.cl, out, err);
  a.err = contents(err);
  if (out) a.out = contents(out);
  return a;
}

struct Accepted {
  const char* name;
  std::vector<std::string> args;
  Options expected;
  // Cases without a fault leave this at its default, which is also what the test falls back to
  // when parsing the fault word yields no value.
  CradleFault fault{};
  // GoogleTest finds this through the argument's type and shows a failing case by its name instead
  // of its raw bytes.
  friend void PrintTo(const Accepted& c, std::ostream* os) { *os << c.name; }
};

// Starts from default options and changes only what the case is about, so comparing the fields
// also shows that an option left the others alone. The parameter is a plain function pointer, so a
// lambda passed here cannot capture anything.
Options with(void (*change)(Options&)) {
  Options o;
  change(o);
  return o;
}

class AcceptedForm : public ::testing::TestWithParam<Accepted> {};

// The test writes the == out inside EXPECT_TRUE, where ordinary lookup finds this operator.
// EXPECT_EQ would compare inside GoogleTest's own templates and rely on lookup through the
// namespace of CradleFault.
bool operator==(const CradleFault& a, const CradleFault& b) {
  return a.kind == b.kind && a.every == b.every && a.agent == b.agent;
}

TEST_P(AcceptedForm, RunsWithThoseOptions) {
  Answer a = answer(GetParam().args);
  // Stops here if the line was refused, since the options would then mean nothing, and shows the
  // parser's error.
  ASSERT_EQ(a.cl.action, CommandLine::Action::run) << a.cl.error;
  const Options& got = a.cl.options;
  const Options& want = GetParam().expected;
  EXPECT_EQ(got.port, want.port);
  EXPECT_EQ(got.sim, want.sim);
  EXPECT_EQ(got.log, want.log);
  EXPECT_EQ(got.no_log, want.no_log);
  EXPECT_EQ(got.trace, want.trace);
  EXPECT_EQ(got.batch, want.batch);
  EXPECT_EQ(got.fault, want.fault);
  std::string why;
  // The options carry the fault as the word typed, so it is parsed again here to check its
  // meaning. For example "flaky=12" must give kind flaky with every 12, and "other-agent=c3" must
  // give every 0 and agent 0xC3.
  EXPECT_TRUE(parse_cradle_fault(got.fault, why).value_or(CradleFault{}) == GetParam().fault);
  EXPECT_EQ(a.err, "");
}

const auto kParport1 = with([](Options& o) { o.port = "/dev/parport1"; });
const auto kSim = with([](Options& o) { o.sim = "pager.sim"; });
const auto kLog = with([](Options& o) { o.log = "day.csv"; });
const auto kTrace = with([](Options& o) { o.trace = "bus.txt"; });
// Copies kSim, so the fault cases that use it expect pager.sim as their simulator file.
Options sim_with(const char* word) {
  Options o = kSim;
  o.fault = word;
  return o;
}

// The last argument turns each name into part of a test's name, so names must be unique within the
// list and free of spaces and punctuation. Different spellings of one option share one expected
// value. The bytes C3 A9 in the batch text are one UTF-8 letter and must come through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cli, AcceptedForm,
    ::testing::Values(Accepted{"Defaults", {}, Options{}},
                      Accepted{"ShortPort", {"-p", "/dev/parport1"}, kParport1},
                      Accepted{"ShortPortJoined", {"-p/dev/parport1"}, kParport1},
                      Accepted{"LongPort", {"--port", "/dev/parport1"}, kParport1},
                      Accepted{"LongPortEquals", {"--port=/dev/parport1"}, kParport1},
                      Accepted{"ShortSim", {"-s", "pager.sim"}, kSim},
                      Accepted{"LongSim", {"--sim", "pager.sim"}, kSim},
                      Accepted{"LongSimEquals", {"--sim=pager.sim"}, kSim},
                      Accepted{"LastSimWins", {"--sim", "old.sim", "-s", "pager.sim"}, kSim},
                      Accepted{"Log", {"--log", "day.csv"}, kLog},
                      Accepted{"LogEquals", {"--log=day.csv"}, kLog},
                      Accepted{"NoLog", {"--no-log"}, with([](Options& o) { o.no_log = true; })},
                      Accepted{"Trace", {"--trace", "bus.txt"}, kTrace},
                      Accepted{"TraceEquals", {"--trace=bus.txt"}, kTrace},
                      Accepted{"Batch", {"--batch", "Order 17, \"Kowloon\" \xC3\xA9"},
                               with([](Options& o) { o.batch = "Order 17, \"Kowloon\" \xC3\xA9"; })},
                      Accepted{"Together",
                               {"--no-log", "-s", "pager.sim", "--trace=bus.txt"},
                               with([](Options& o) {
                                 o.sim = "pager.sim", o.no_log = true, o.trace = "bus.txt";
                               })},
                      Accepted{"FaultEmpty", {"-s", "pager.sim", "--fault", "empty"},
                               sim_with("empty"), {CradleFault::Kind::empty}},
                      Accepted{"FaultBeforeSim", {"--fault=no-ack", "--sim=pager.sim"},
                               sim_with("no-ack"), {CradleFault::Kind::no_ack}},
                      Accepted{"FaultStuckLow", {"-s", "pager.sim", "--fault", "stuck-low"},
                               sim_with("stuck-low"), {CradleFault::Kind::stuck_low}},
                      Accepted{"FaultFlaky", {"-s", "pager.sim", "--fault", "flaky=12"},
                               sim_with("flaky=12"), {CradleFault::Kind::flaky, 12}},
                      Accepted{"FaultOtherAgent", {"-s", "pager.sim", "--fault", "other-agent=c3"},
                               sim_with("other-agent=c3"), {CradleFault::Kind::other_agent, 0, 0xC3}}),
    [](const auto& info) { return std::string(info.param.name); });

struct UsageError {
  const char* name;
  std::vector<std::string> args;
  // The message alone, without the "qmprog: " prefix or the line end; the test adds the prefix.
  const char* error;
  friend void PrintTo(const UsageError& c, std::ostream* os) { *os << c.name; }
};

class UsageErrors : public ::testing::TestWithParam<UsageError> {};

// Status 2, and what is wrong said once, before the usage line.
TEST_P(UsageErrors, SayWhatIsWrongOnce) {
  Answer a = answer(GetParam().args);
  EXPECT_EQ(a.status, kExitUsage);
  EXPECT_EQ(a.out, "");
  // Without a line end, find returns npos and substr takes the whole text, so the comparison still
  // works.
  std::string first_line = a.err.substr(0, a.err.find('\n'));
  EXPECT_EQ(first_line, std::string("qmprog: ") + GetParam().error);
  // The search starts at 1 to step over the prefix at position 0; a second prefix anywhere later
  // means the mistake was told twice.
  EXPECT_EQ(a.err.find("qmprog: ", 1), std::string::npos) << a.err;
  EXPECT_NE(a.err.find("usage: qmprog [-p DEVICE | -s FILE]"), std::string::npos) << a.err;
}

// Messages name the option as typed, '-s' or '--sim', but drop a joined value: "--bogus=1" is
// reported as '--bogus'. C2 9B is a control character in UTF-8, refused though both bytes are
// above ASCII. Its literal is split before "2J" because a hex escape would otherwise take the 2 as
// another digit. For flaky, 0 lies just below the range, and 99999999999 is too large even for 32
// bits.
INSTANTIATE_TEST_SUITE_P(
    Cli, UsageErrors,
    ::testing::Values(
        UsageError{"UnknownLong", {"--bogus"}, "unknown option '--bogus'"},
        UsageError{"UnknownLongWithValue", {"--bogus=1"}, "unknown option '--bogus'"},
        UsageError{"UnknownShort", {"-x"}, "unknown option '-x'"},
        UsageError{"SimWithoutValue", {"--sim"}, "option '--sim' needs a value"},
        UsageError{"ShortSimWithoutValue", {"-s"}, "option '-s' needs a value"},
        UsageError{"PortWithoutValue", {"--port"}, "option '--port' needs a value"},
        UsageError{"LogWithoutValue", {"--log"}, "option '--log' needs a value"},
        UsageError{"EmptySim", {"--sim", ""}, "option '--sim' has an empty value"},
        UsageError{"EmptySimEquals", {"--sim="}, "option '--sim' has an empty value"},
        UsageError{"EmptyShortPort", {"-p", ""}, "option '-p' has an empty value"},
        UsageError{"EmptyLog", {"--log="}, "option '--log' has an empty value"},
        UsageError{"EmptyTrace", {"--trace", ""}, "option '--trace' has an empty value"},
        UsageError{"PortAndSim", {"--port", "/dev/parport1", "--sim", "p.sim"},
                   "--port and --sim cannot be used together"},
        UsageError{"SimAndTheDefaultPort", {"-s", "p.sim", "-p", "/dev/parport0"},
                   "--port and --sim cannot be used together"},
        UsageError{"LogAndNoLog", {"--log", "a.csv", "--no-log"}, "--log and --no-log cannot be used together"},
        UsageError{"BatchWithANewLine", {"--batch", "A1\nA2"}, "option '--batch' has a control character"},
        UsageError{"BatchWithATab", {"--batch=A1\t"}, "option '--batch' has a control character"},
        UsageError{"BatchWithAnEscape", {"--batch", "\x1b[2J"}, "option '--batch' has a control character"},
        UsageError{"BatchWithAC1Control", {"--batch", "A\xC2\x9B" "2J"}, "option '--batch' has a control character"},
        UsageError{"EmptyBatch", {"--batch="}, "option '--batch' has an empty value"},
        UsageError{"BatchAndNoLog", {"--batch", "A1", "--no-log"}, "--batch and --no-log cannot be used together"},
        UsageError{"HelpWithValue", {"--help=yes"}, "option '--help' takes no value"},
        UsageError{"NoLogWithValue", {"--no-log=1"}, "option '--no-log' takes no value"},
        UsageError{"StrayArgument", {"--sim", "p.sim", "extra"}, "unexpected argument 'extra'"},
        UsageError{"FaultWithoutSim", {"--fault", "empty"},
                   "--fault needs --sim: only a simulated cradle fails on demand"},
        UsageError{"FaultWithAPort", {"--fault=empty", "-p", "/dev/parport1"},
                   "--fault needs --sim: only a simulated cradle fails on demand"},
        UsageError{"UnknownFault", {"-s", "p.sim", "--fault", "wobbly"},
                   "unknown fault 'wobbly' (the faults: empty, no-ack, stuck-low, flaky=N, other-agent=XX)"},
        UsageError{"FaultWordCaseMatters", {"-s", "p.sim", "--fault", "Empty"},
                   "unknown fault 'Empty' (the faults: empty, no-ack, stuck-low, flaky=N, other-agent=XX)"},
        UsageError{"FlakyWithoutN", {"-s", "p.sim", "--fault", "flaky"},
                   "unknown fault 'flaky' (the faults: empty, no-ack, stuck-low, flaky=N, other-agent=XX)"},
        UsageError{"FlakyZero", {"-s", "p.sim", "--fault", "flaky=0"},
                   "fault 'flaky=0': N must be a whole number from 1 to 1000000"},
        UsageError{"FlakyNotANumber", {"-s", "p.sim", "--fault", "flaky=3x"},
                   "fault 'flaky=3x': N must be a whole number from 1 to 1000000"},
        UsageError{"FlakyTooLarge", {"-s", "p.sim", "--fault", "flaky=99999999999"},
                   "fault 'flaky=99999999999': N must be a whole number from 1 to 1000000"},
        UsageError{"OtherAgentOneDigit", {"-s", "p.sim", "--fault", "other-agent=5"},
                   "fault 'other-agent=5': XX must be two hexadecimal digits"},
        UsageError{"OtherAgentNotHex", {"-s", "p.sim", "--fault", "other-agent=5G"},
                   "fault 'other-agent=5G': XX must be two hexadecimal digits"},
        UsageError{"EmptyFault", {"-s", "p.sim", "--fault="}, "option '--fault' has an empty value"},
        UsageError{"RegistryWithoutUnique", {"--registry", "other.csv"},
                   "--registry, --desk, --range and --ranges go with --unique"},
        UsageError{"RangeWithoutUnique", {"--range", "30000-30099"},
                   "--registry, --desk, --range and --ranges go with --unique"},
        UsageError{"ABadRange", {"--unique", "--range", "30099-30000"}, "--range: '30099-30000' runs downwards"},
        UsageError{"TwoServers", {"--unique", "--registry", "service=a", "--registry", "service=b"},
                   "--registry names one server"},
        UsageError{"AServerAndALog", {"--unique", "--registry", "service=a", "--registry", "b.csv"},
                   "--registry names a server or logs, not both"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Cli, HelpAndVersionAnswerOnStandardOutput) {
  for (std::string flag : {"-h", "--help"}) {
    Answer a = answer({flag});
    EXPECT_EQ(a.status, 0) << flag;
    EXPECT_EQ(a.out, help_text()) << flag;
    EXPECT_EQ(a.err, "");
  }
  // Phrases the help must keep. The last one contains a line break, so rewrapping that paragraph
  // of the help fails the test even if its words stay the same.
  for (const char* s : {"--port DEVICE", "--sim FILE", "--log FILE", "--no-log", "--batch TEXT", "--trace FILE", "group",
                        "lp", "QM300P2.DAT", "ESC 0 is F10", "Exit status: 1", "2 for a usage", "3 when",
                        "it exits as diff(1) and cmp(1) do: 0 when\nthey agree, 1 when they differ"})
    EXPECT_NE(std::string(help_text()).find(s), std::string::npos) << s;
  for (std::string flag : {"-V", "--version"}) {
    Answer a = answer({flag});
    EXPECT_EQ(a.status, 0);
    // Takes the first line with its line end. If there were none, npos + 1 wraps to 0, the piece
    // is empty and the comparison fails.
    EXPECT_EQ(a.out.substr(0, a.out.find('\n') + 1), std::string("qmprog ") + kVersion + "\n");
    // The leading line end requires the licence to begin a line of its own.
    EXPECT_NE(a.out.find("\nLicense GPL-2.0-or-later: GNU GPL version 2 or later"), std::string::npos) << a.out;
    EXPECT_EQ(a.out.back(), '\n');
  }
  // The first of help, version and a mistake decides.
  EXPECT_EQ(answer({"--sim", "p.sim", "--version", "--bogus"}).status, 0);
  EXPECT_EQ(answer({"--bogus", "--help"}).status, kExitUsage);
}

// On Linux /dev/full opens normally, but writes to it fail for lack of space. Short text can wait
// in the stream's buffer, so the error may not appear until a flush; the expected status needs
// print_answer to have noticed it before returning.
TEST(Cli, HelpOrVersionThatCannotBeWrittenIsAFailure) {
  for (std::string flag : {"--help", "--version"}) {
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    // answer() closes full, so it must not be closed again here.
    Answer a = answer({flag}, full);
    EXPECT_EQ(a.status, kExitStartFailed) << flag;
    // rfind with position 0 can match only at the start, so this checks the beginning of the
    // message.
    EXPECT_EQ(a.err.rfind("qmprog: cannot write the ", 0), 0u) << a.err;
    EXPECT_NE(a.err.find("No space left on device"), std::string::npos) << a.err;
  }
}

// The word must match exactly: "shows" merely begins with a command and "--show" is spelled as an
// option, so both are refused.
TEST(Cli, ShowAndDiffAreConfigCommandsOnlyAsTheFirstWord) {
  EXPECT_TRUE(is_config_command("show"));
  EXPECT_TRUE(is_config_command("diff"));
  EXPECT_FALSE(is_config_command("--show"));
  EXPECT_FALSE(is_config_command("shows"));
  // Later on the line it is no subcommand but a stray argument.
  EXPECT_EQ(answer({"--no-log", "show"}).status, kExitUsage);
}

}  // namespace
}  // namespace qm::test
