// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/options.h"

#include <cerrno>
#include <iterator>

#include "cli/config_commands.h"
#include "cli/log_report.h"
#include "cli/production_commands.h"
#include "cli/registry_commands.h"
#include "cli/version.h"
#include "platform/cradle/port_kinds.h"
#include "platform/error_text.h"
#include "platform/database/sql_connection.h"
#include "platform/host/option_scanner.h"
#include "production/capcode_ranges.h"
#include "registry/pg_registry.h"

namespace qm {

namespace {

// Values of the options that have no short form.
enum LongOnly : int { kLog = 256, kNoLog, kTrace, kBatch, kFault, kUnique, kRegistry, kDesk, kRange, kRanges };

// The scanner returns the third column, so --port and -p reach the same case in
// parse_command_line. Options without a letter have values from 256 up, which no one-byte letter
// can equal. is_known searches the same table, so an option added here is also recognised when its
// error message is chosen.
constexpr LongOption kLongOptions[] = {
    {"help", false, 'h'},  {"version", false, 'V'},   {"port", true, 'p'},    {"sim", true, 's'},
    {"log", true, kLog},   {"no-log", false, kNoLog}, {"trace", true, kTrace}, {"batch", true, kBatch},
    {"fault", true, kFault}, {"unique", false, kUnique},
    {"registry", true, kRegistry}, {"desk", true, kDesk}, {"range", true, kRange}, {"ranges", true, kRanges},
};

// '+': stop at the first argument that is no option; ':': report a missing
// value apart from an unknown option, and print nothing ourselves.
constexpr const char* kShortOptions = "+:hVp:s:";

// The text is joined on the first call and kept in a local static, so the reference stays valid
// for the rest of the process. Both help_text and print_answer use it. A command's usage constant
// has to be added here to be seen in either place.
const std::string& usage_text() {
  static const std::string text =
      "usage: qmprog [-p DEVICE | -s FILE] [--log FILE | --no-log] [--batch TEXT]\n"
      "              [--unique [--registry LOG|URI]... [--desk NAME] [--range A-B]...\n"
      "              [--ranges FILE]] [--trace FILE] [--fault WORD]\n       " + std::string(kShowUsage) +
      "\n       " + std::string(kDiffUsage) +
      "\n       " + std::string(kLogUsage) + "\n       " + std::string(kRegistryInitUsage) + "\n       " +
      std::string(kRegistryImportUsage) + "\n       " + std::string(kRegistryShowUsage) + "\n       " +
      std::string(kProgramUsage) + "\n       " +
      std::string(kReadUsage) + "\n       " + std::string(kVerifyUsage) + "\n       " + std::string(kCableUsage) + "\n";
  return text;
}

// After the usage.
constexpr const char* kHelp =
    "\n"
    "qmprog - QM-360 & QM-350 pager programmer\n"
    "\n"
    "Run it in the folder that holds the agent file QM300P2.DAT; the names typed\n"
    "at F4 and F5 are paths from there. The terminal must be at least 80x24.\n"
    "\n"
    "@PORT@"
    "  -s, --sim FILE     use a simulated pager in the cradle instead of a real\n"
    "                     port; its memory is kept in FILE (made a factory-fresh\n"
    "                     pager on first use), so it stays in the cradle between\n"
    "                     runs.\n"
    "      --fault WORD   with --sim: the cradle fails as a real one does; WORD is\n"
    "                     empty (no pager), no-ack (the pager does not answer),\n"
    "                     stuck-low (the data line held low), flaky=N (every Nth\n"
    "                     row write does not take) or other-agent=XX (the pager\n"
    "                     belongs to agent XX, two hexadecimal digits)\n"
    "      --log FILE     the programming log: one CSV record for every read, verify\n"
    "                     and programming run (default programming-log.csv)\n"
    "      --no-log       keep no programming log\n"
    "      --batch TEXT   put TEXT (an order or customer number) in the batch column\n"
    "                     of every record of the run\n"
    "      --unique       SPACE reserves its capcode 1 in the registry (the log)\n"
    "                     before it writes, and programs no capcode 1 taken\n"
    "                     (given out, held, or being programmed); the message\n"
    "                     area names the earlier record\n"
    "      --registry LOG|URI  with --unique: another desk's log to respect, or\n"
    "                     one PostgreSQL server (postgresql://... or service=NAME)\n"
    "      --desk NAME    this desk's name in the registry (the host's name)\n"
    "      --range A-B, --ranges FILE  with --unique: the capcodes 1 allocated;\n"
    "                     SPACE programs no other\n"
    "      --trace FILE   record every bus access of every transaction in FILE\n"
    "  -h, --help         show this text\n"
    "  -V, --version      show the version and the licence\n"
    "\n"
    "show prints configuration files as the main screen shows them (--json: the\n"
    "values for scripts, the screen's words beside them); it exits 0, 1 when a\n"
    "file is not a configuration (the others are still shown), 2 for a usage\n"
    "error. diff prints the fields in which two of them differ, and the bytes the\n"
    "screen does not show that differ; it exits as diff(1) and cmp(1) do: 0 when\n"
    "they agree, 1 when they differ, 2 when a file is not a configuration or for\n"
    "a usage error.\n"
    "\n"
    "log reads programming logs and prints, per batch label and for all, the\n"
    "programming runs by result, the capcodes 1 and 2 given out (by complete runs)\n"
    "as ranges, every capcode 1 given to more than one pager, the capcode 2 values\n"
    "its increase repeats, and the interrupted runs (--json for scripts). It exits\n"
    "0, 1 when a capcode 1 was given to more than one pager, 2 for a usage error\n"
    "or a file that is not a log.\n"
    "\n"
    "registry keeps the capcodes 1 that several desks share on a PostgreSQL\n"
    "server (URI: postgresql://USER@HOST/DB or service=NAME; the password from\n"
    "~/.pgpass, never in the URI): init makes its tables once, import brings in\n"
    "the capcodes that logs gave out (--desk NAME: the desk to put them down to),\n"
    "show lists those taken (--batch TEXT: of one batch; --json). It exits 0, 2\n"
    "for a usage error, 3 when the server or a log cannot be used.\n"
    "\n"
    "program writes the configuration into pager after pager on the cradles given\n"
    "(-p and -s as many times as there are cradles), from one sequence of capcodes\n"
    "that --step 1, 2 or 1,2 steps as F1 and F2 do; each pager is read back and\n"
    "recorded; each capcode 1 is reserved in the registry (the logs, or the server\n"
    "--registry URI names) before it is written, and one taken is not given again\n"
    "(unless --allow-repeat), nor a new one to a pager that holds one given\n"
    "(unless --reprogram); --continue goes on after the batch's last pair;\n"
    "--range A-B and --ranges FILE keep to the allocation; --desk NAME names the\n"
    "desk. read and verify read the pager (verify against CONFIG); cable checks a\n"
    "cradle's wiring.\n"
    "Each logs the agent in: the password is asked on the terminal, or read from\n"
    "--password-file FILE (only its owner may read it). They exit 0, 1 when a\n"
    "pager failed or differs or the run was stopped, 2 for a usage error, 3 when a\n"
    "cradle, the agent file, the log or the configuration cannot be used.\n"
    "\n"
    "Keys: arrows move, ENTER edits the item under the cursor, SPACE programs the\n"
    "pager, F3 reads it, F9 verifies it, F4 saves and F5 loads a configuration,\n"
    "F1 and F2 (top row) switch the capcode 1 and 2 increase, F10 ends. ESC then a\n"
    "digit is that function key (ESC 0 is F10), for terminals that keep F1 or F10.\n"
    "\n"
    "Exit status: 1 when the station ends (F10, or a refused login), 2 for a usage\n"
    "error, 3 when it cannot start (no terminal, a terminal it cannot drive, a\n"
    "simulated pager file it cannot use, a --log file that is not a log, output\n"
    "it cannot write).\n";
// kHelp spells out the default log's name as plain text. If kDefaultLogFile changes and the help
// does not, the build stops here.
static_assert(std::string_view(kHelp).find(kDefaultLogFile) != std::string_view::npos, "the help names the log");

// The option as typed: "--port" (without any "=value"), or "-p".
std::string typed_name(char* const argv[], int index, int short_name) {
  std::string_view arg = argv[index];
  // Cuts "--port=usb:" down to "--port". Without an "=", find gives npos and substr keeps the
  // whole argument.
  if (arg.starts_with("--")) return std::string(arg.substr(0, arg.find('=')));
  return std::string("-") + static_cast<char>(short_name);
}

// Tells two mistakes apart: an option that exists but was given a value it does not take, and one
// that does not exist.
bool is_known(int value) {
  for (const LongOption& o : kLongOptions)
    if (o.value == value) return true;
  return false;
}

// A control character would break the log's rows or a terminal that shows
// them: C0, DEL, and C1 as UTF-8 writes it.
bool has_control_character(std::string_view text) {
  // The bytes are read as unsigned, because a signed char from 0x80 up would be negative and count
  // as below 0x20. C1 takes two bytes in UTF-8, 0xC2 and then 0x80 to 0x9F: C2 85 is refused,
  // while C2 A0 (a no-break space) and C3 A9 (an accented e) pass.
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F)
      return true;
  }
  return false;
}

// Starts from a fresh CommandLine, so the options gathered so far are dropped. Callers return the
// result at once, so the first mistake found is the one reported.
CommandLine usage_error(std::string what) {
  CommandLine cl;
  cl.action = CommandLine::Action::usage_error;
  cl.error = std::move(what);
  return cl;
}

// Writes text whole and flushed; says so on err when it cannot.
bool write_out(std::FILE* out, std::FILE* err, const std::string& text, const char* what) {
  // Cleared first, so that an errno left by some earlier call is not given as the reason. If it is
  // still 0 after a failure, the message says "output error" instead.
  errno = 0;
  bool ok = std::fputs(text.c_str(), out) >= 0;
  // fflush stands first in the condition so that it runs even when fputs failed. It is needed
  // because fputs may only fill the buffer: a full disk can show itself first at the flush.
  ok = std::fflush(out) == 0 && ok && !std::ferror(out);
  if (!ok) {
    int e = errno;
    std::fprintf(err, "qmprog: cannot write the %s: %s\n", what, e ? error_text(e).c_str() : "output error");
  }
  return ok;
}

}  // namespace

// Matches the whole word, so "shows" or "--show" is left to the station's own parser.
bool is_config_command(std::string_view first_argument) {
  return first_argument == "show" || first_argument == "diff";
}

// Works in two passes: the loop takes the options in the order typed, and the checks after it
// judge combinations, so the order of two clashing options does not matter. Help and version
// return as soon as they are met: "--help --bogus" shows the help, while "--bogus --help" is a
// usage error. When nothing is wrong the action keeps its default, run.
CommandLine parse_command_line(int argc, char* const argv[], const FaultWordCheck& check_fault) {
  CommandLine cl;
  Options& o = cl.options;
  bool port_given = false, sim_given = false, log_given = false, fault_given = false;
  OptionScanner scan(argc, argv, kShortOptions, kLongOptions);
  for (;;) {
    int c = scan.next();
    if (c == OptionScanner::kEnd) break;
    switch (c) {
      case 'h':
        cl.action = CommandLine::Action::help;
        return cl;
      case 'V':
        cl.action = CommandLine::Action::version;
        return cl;
      case OptionScanner::kMissingValue:
        return usage_error("option '" + typed_name(argv, scan.index() - 1, scan.option()) + "' needs a value");
      case OptionScanner::kUnknown:
        // A zero option() is taken as a long name that is not in the table. There is then no
        // letter to show, so the message quotes the argument itself.
        if (scan.option() == 0) return usage_error("unknown option '" + typed_name(argv, scan.index() - 1, 0) + "'");
        // This catches "--unique=yes". It has to come before the last return, which casts the
        // value to a char: that works for a letter but not for values from 256 up.
        if (is_known(scan.option()) && std::string_view(argv[scan.index() - 1]).starts_with("--"))
          return usage_error("option '" + typed_name(argv, scan.index() - 1, scan.option()) + "' takes no value");
        return usage_error(std::string("unknown option '-") + static_cast<char>(scan.option()) + "'");
      default:
        break;
    }
    if (c == kNoLog) {
      o.no_log = true;
      continue;
    }
    if (c == kUnique) {
      o.unique = true;
      continue;
    }
    // Every other option carries a value, and an empty one names nothing.
    if (*scan.value() == '\0') {
      const int last = scan.index() - 1;
      // Compares pointers, not text. With "--sim ''" the value is the whole of argv[last], so the
      // option's name stands one argument earlier. With "--sim=" the value points at the end of
      // that same argument, so the name is in argv[last] itself.
      int at = scan.value() == argv[last] ? last - 1 : last;  // "--sim ''" or "--sim="
      return usage_error("option '" + typed_name(argv, at, c) + "' has an empty value");
    }
    switch (c) {
      case 'p':
        if (std::string_view(scan.value()) == "usb:") return usage_error("option '--port usb:' needs a serial number");
        // Given again, --port simply overwrites, and so do --sim, --log, --trace, --batch, --desk
        // and --ranges: the last one counts. --registry logs and --range words add up instead.
        o.port = scan.value();
        port_given = true;
        break;
      case 's':
        o.sim = scan.value();
        sim_given = true;
        break;
      case kLog:
        o.log = scan.value();
        log_given = true;
        break;
      case kTrace:
        o.trace = scan.value();
        break;
      case kBatch:
        if (has_control_character(scan.value())) return usage_error("option '--batch' has a control character");
        o.batch = scan.value();
        break;
      case kRegistry:
        // Logs pile up in registries, but a second connection string is refused, even one equal to
        // the first. Whether logs and a server were mixed is judged after the loop.
        if (!is_registry_server(scan.value())) o.registries.emplace_back(scan.value());
        else if (!o.server.empty()) return usage_error("--registry names one server");
        else if (auto problem = connection_string_problem(scan.value())) return usage_error(*problem);
        else o.server = scan.value();
        break;
      case kDesk:
        o.desk = scan.value();
        break;
      case kRange:
        // The word is tried on an empty, temporary set, so it is judged alone and not against
        // earlier --range words. Only the text is kept in Options.
        if (auto problem = CapcodeRanges().add(scan.value())) return usage_error("--range: " + *problem);
        o.ranges.emplace_back(scan.value());
        break;
      case kRanges:
        o.ranges_file = scan.value();
        break;
      case kFault: {
        // Calling an empty std::function throws, so a caller that passes no check gets any word
        // accepted here. That --sim is there too is tested after the loop, so --fault may come
        // before it.
        std::string why = check_fault ? check_fault(scan.value()) : std::string();
        if (!why.empty()) return usage_error(why);
        o.fault = scan.value();
        fault_given = true;
        break;
      }
    }
  }
  // Scanning stops at the first argument that is no option, and the station takes none. "qmprog
  // foo --help" therefore complains about foo and shows no help.
  if (scan.index() < argc) return usage_error(std::string("unexpected argument '") + argv[scan.index()] + "'");
  if (port_given && sim_given) return usage_error("--port and --sim cannot be used together");
  // The flag is needed because o.log is never empty: it starts as the default name, so its text
  // cannot tell whether --log was typed.
  if (log_given && o.no_log) return usage_error("--log and --no-log cannot be used together");
  if (!o.batch.empty() && o.no_log) return usage_error("--batch and --no-log cannot be used together");
  if (o.unique && o.no_log) return usage_error("--unique and --no-log cannot be used together: the log is the registry");
  // Empty values were refused in the loop, so an empty string or list here surely means that the
  // option was not given.
  bool registry_given = !o.registries.empty() || !o.server.empty() || !o.desk.empty() || !o.ranges.empty() ||
                        !o.ranges_file.empty();
  if (registry_given && !o.unique)
    return usage_error("--registry, --desk, --range and --ranges go with --unique");
  if (!o.server.empty() && !o.registries.empty()) return usage_error("--registry names a server or logs, not both");
  if (fault_given && !sim_given) return usage_error("--fault needs --sim: only a simulated cradle fails on demand");
  return cl;
}

// The pointer leads into a local static string and stays valid until the process ends. kHelp must
// keep the @PORT@ marker: without it find gives npos and replace throws std::out_of_range. The 6
// is the marker's length.
const char* help_text() {
  // The --port help comes from the table of port kinds.
  static const std::string text = [] {
    std::string help = kHelp;
    help.replace(help.find("@PORT@"), 6, port_help());
    return usage_text() + help;
  }();
  return text.c_str();
}

std::string version_text() {
  return std::string("qmprog ") + kVersion +
         "\n"
         "Copyright (C) 2026 qmprog maintainers\n"
         "License GPL-2.0-or-later: GNU GPL version 2 or later <https://www.gnu.org/licenses/>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

// Help and version go to out, and a failed write turns their status from 0 into kExitStartFailed.
// A usage error goes to err with the short usage and gives kExitUsage. For run it writes nothing
// and returns 0, which only means that there was nothing to answer.
int print_answer(const CommandLine& cl, std::FILE* out, std::FILE* err) {
  switch (cl.action) {
    case CommandLine::Action::help:
      return write_out(out, err, help_text(), "help") ? 0 : kExitStartFailed;
    case CommandLine::Action::version:
      return write_out(out, err, version_text(), "version") ? 0 : kExitStartFailed;
    case CommandLine::Action::usage_error:
      std::fprintf(err, "qmprog: %s\n%sTry 'qmprog --help' for more.\n", cl.error.c_str(), usage_text().c_str());
      return kExitUsage;
    case CommandLine::Action::run:
      break;
  }
  return 0;
}

}  // namespace qm
