// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/options.h"

#include <getopt.h>

#include <cerrno>
#include <cstring>
#include <iterator>

#include "cli/config_commands.h"
#include "cli/version.h"

namespace qm {

namespace {

// Values of the options that have no short form.
enum LongOnly : int { kLog = 256, kNoLog, kTrace };

constexpr option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},      {"version", no_argument, nullptr, 'V'},
    {"port", required_argument, nullptr, 'p'}, {"sim", required_argument, nullptr, 's'},
    {"log", required_argument, nullptr, kLog}, {"no-log", no_argument, nullptr, kNoLog},
    {"trace", required_argument, nullptr, kTrace}, {nullptr, 0, nullptr, 0},
};

// '+': stop at the first argument that is no option; ':': report a missing
// value apart from an unknown option, and print nothing ourselves.
constexpr const char* kShortOptions = "+:hVp:s:";

const std::string& usage_text() {
  static const std::string text =
      "usage: qmprog [-p DEVICE | -s FILE] [--log FILE | --no-log] [--trace FILE]\n       " + std::string(kShowUsage) +
      "\n       " + std::string(kDiffUsage) + "\n";
  return text;
}

// After the usage.
constexpr const char* kHelp =
    "\n"
    "qmprog - QM-360 & QM-350 pager programmer\n"
    "\n"
    "Run it in the folder that holds the agent file QM300P2.DAT; configuration\n"
    "files are saved and loaded there too. The terminal must be at least 80x24.\n"
    "\n"
    "  -p, --port DEVICE  the printer port the programming cradle is wired to, a\n"
    "                     Linux ppdev device (default /dev/parport0; the kernel's\n"
    "                     parport_pc and ppdev modules provide it). The port is\n"
    "                     opened only when a pager is read, verified or programmed.\n"
    "                     Access needs membership of the group that owns the\n"
    "                     device, usually lp (sudo usermod -aG lp $USER, then log\n"
    "                     in again).\n"
    "  -s, --sim FILE     use a simulated pager in the cradle instead of a real\n"
    "                     port; its memory is kept in FILE (made a factory-fresh\n"
    "                     pager on first use), so it stays in the cradle between\n"
    "                     runs.\n"
    "      --log FILE     the programming log: one CSV record for every read, verify\n"
    "                     and programming run (default programming-log.csv)\n"
    "      --no-log       keep no programming log\n"
    "      --trace FILE   record every bus access of every transaction in FILE\n"
    "  -h, --help         show this text\n"
    "  -V, --version      show the version and the licence\n"
    "\n"
    "show prints configuration files as the main screen shows them (--json for\n"
    "scripts); diff prints the fields in which two of them differ, and the bytes\n"
    "the screen does not show that differ. Both exit 0, 1 when a file is not a\n"
    "configuration (the others are still read), 2 for a usage error.\n"
    "\n"
    "Keys: arrows move, ENTER edits the item under the cursor, SPACE programs the\n"
    "pager, F3 reads it, F9 verifies it, F4 saves and F5 loads a configuration,\n"
    "F1 and F2 (top row) switch the capcode 1 and 2 increase, F10 ends. ESC then a\n"
    "digit is that function key (ESC 0 is F10), for terminals that keep F1 or F10.\n"
    "\n"
    "Exit status: 1 when the station ends (F10, or a refused login), 2 for a usage\n"
    "error, 3 when it cannot start (no terminal, a terminal it cannot drive, a\n"
    "simulated pager file it cannot use, output it cannot write).\n";
static_assert(std::string_view(kHelp).find(kDefaultLogFile) != std::string_view::npos, "the help names the log");

// The option as typed: "--port" (without any "=value"), or "-p".
std::string typed_name(char* const argv[], int index, int short_name) {
  std::string_view arg = argv[index];
  if (arg.starts_with("--")) return std::string(arg.substr(0, arg.find('=')));
  return std::string("-") + static_cast<char>(short_name);
}

bool is_known(int value) {
  for (const option& o : kLongOptions)
    if (o.name && o.val == value) return true;
  return false;
}

CommandLine usage_error(std::string what) {
  CommandLine cl;
  cl.action = CommandLine::Action::usage_error;
  cl.error = std::move(what);
  return cl;
}

// Writes text whole and flushed; says so on err when it cannot.
bool write_out(std::FILE* out, std::FILE* err, const std::string& text, const char* what) {
  errno = 0;
  bool ok = std::fputs(text.c_str(), out) >= 0;
  ok = std::fflush(out) == 0 && ok && !std::ferror(out);
  if (!ok) {
    int e = errno;
    std::fprintf(err, "qmprog: cannot write the %s: %s\n", what, e ? std::strerror(e) : "output error");
  }
  return ok;
}

}  // namespace

bool is_subcommand(std::string_view first_argument) {
  return first_argument == "show" || first_argument == "diff";
}

CommandLine parse_command_line(int argc, char* const argv[]) {
  CommandLine cl;
  Options& o = cl.options;
  bool port_given = false, sim_given = false, log_given = false;
  opterr = 0;
  optind = 0;  // start afresh: glibc keeps state between calls
  for (;;) {
    int c = getopt_long(argc, argv, kShortOptions, kLongOptions, nullptr);
    if (c == -1) break;
    switch (c) {
      case 'h':
        cl.action = CommandLine::Action::help;
        return cl;
      case 'V':
        cl.action = CommandLine::Action::version;
        return cl;
      case ':':
        return usage_error("option '" + typed_name(argv, optind - 1, optopt) + "' needs a value");
      case '?':
        if (optopt == 0) return usage_error("unknown option '" + typed_name(argv, optind - 1, 0) + "'");
        if (is_known(optopt) && std::string_view(argv[optind - 1]).starts_with("--"))
          return usage_error("option '" + typed_name(argv, optind - 1, optopt) + "' takes no value");
        return usage_error(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
      default:
        break;
    }
    if (c == kNoLog) {
      o.no_log = true;
      continue;
    }
    // Every other option carries a value, and an empty one names nothing.
    if (*optarg == '\0') {
      int at = optarg == argv[optind - 1] ? optind - 2 : optind - 1;  // "--sim ''" or "--sim="
      return usage_error("option '" + typed_name(argv, at, c) + "' has an empty value");
    }
    switch (c) {
      case 'p':
        o.port = optarg;
        port_given = true;
        break;
      case 's':
        o.sim = optarg;
        sim_given = true;
        break;
      case kLog:
        o.log = optarg;
        log_given = true;
        break;
      case kTrace:
        o.trace = optarg;
        break;
    }
  }
  if (optind < argc) return usage_error(std::string("unexpected argument '") + argv[optind] + "'");
  if (port_given && sim_given) return usage_error("--port and --sim cannot be used together");
  if (log_given && o.no_log) return usage_error("--log and --no-log cannot be used together");
  return cl;
}

const char* help_text() {
  static const std::string text = usage_text() + kHelp;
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
