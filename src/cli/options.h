// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The station's command line: where the pager is, and the records kept
// around the station. Parsing only decides; print_answer does the talking,
// so that tests can see every form without a process.

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/exit_statuses.h"

namespace qm {

// Exit statuses.
inline constexpr int kExitStationEnd = exit_status("qmprog", "ended");
inline constexpr int kExitUsage = exit_status("qmprog", "usage");
inline constexpr int kExitStartFailed = exit_status("qmprog", "cannot start");

// In the working folder.
inline constexpr std::string_view kDefaultLogFile = "programming-log.csv";

struct Options {
  std::string port = "/dev/parport0";
  std::string sim;  // a simulated pager's memory file; empty: the real port
  std::string log{kDefaultLogFile};
  bool no_log = false;
  std::string trace;  // the bus trace file; empty: none
  std::string batch;  // a label on every record of the run; empty: none
  std::string fault;  // the simulated cradle's fault word, with --sim only; empty: none
  bool unique = false;  // SPACE refuses a capcode 1 the log has given out
  // With --unique: other desks' logs or one server, this desk's name, the allocation.
  std::vector<std::string> registries;
  std::string server;
  std::string desk;
  std::vector<std::string> ranges;
  std::string ranges_file;
};

struct CommandLine {
  enum class Action { run, help, version, usage_error };
  Action action = Action::run;
  Options options;
  std::string error;  // what was wrong, for usage_error
};

// The configuration commands, `qmprog show ...` and `qmprog diff ...`, take
// the rest of the command line as their own, before the station's options
// are parsed (`qmprog log ...` is the log's, told apart before them).
bool is_config_command(std::string_view first_argument);

// Why a --fault word names no fault, empty when it names one. The simulated
// cradle knows its faults, so the caller that builds it passes the check.
using FaultWordCheck = std::function<std::string(std::string_view word)>;

CommandLine parse_command_line(int argc, char* const argv[], const FaultWordCheck& check_fault);

const char* help_text();
std::string version_text();

// For every action but run: writes the help, the version or the usage
// error and returns the exit status. Output that cannot be written whole
// (a full disk, a closed pipe) is a failure too.
int print_answer(const CommandLine& cl, std::FILE* out, std::FILE* err);

}  // namespace qm
