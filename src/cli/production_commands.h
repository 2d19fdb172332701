// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// qmprog program, read, verify and cable: the station's link operations
// without the full screen, for production runs and scripts, as avrdude and
// flashrom run. The agent logs in as at the station; the password is never
// taken from the command line.

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cli/agent_login.h"
#include "cli/exit_statuses.h"
#include "platform/clock.h"
#include "platform/cradle_port.h"
#include "platform/file_system.h"
#include "platform/platform.h"

namespace qm {

// program's and verify's statuses beyond 0.
inline constexpr int kProductionFailed = exit_status("program", "failed");
inline constexpr int kProductionCannotStart = exit_status("program", "cannot start");

inline constexpr std::string_view kProgramUsage =
    "qmprog program CONFIG (-p PORT | -s FILE)... [--step 1|2|1,2] [--batch TEXT]\n"
    "              [--count N | --once] [--continue] [--registry LOG|URI]... [--desk NAME]\n"
    "              [--range A-B]... [--ranges FILE] [--allow-repeat]\n"
    "              [--log FILE | --no-log] [--password-file FILE] [--json] [--quiet]";
inline constexpr std::string_view kReadUsage =
    "qmprog read (-p PORT | -s FILE) [-o FILE] [--json] [--log FILE | --no-log] [--batch TEXT]\n"
    "              [--password-file FILE]";
inline constexpr std::string_view kVerifyUsage =
    "qmprog verify CONFIG (-p PORT | -s FILE) [--log FILE | --no-log] [--batch TEXT]\n"
    "              [--password-file FILE]";
inline constexpr std::string_view kCableUsage = "qmprog cable (-p PORT | -s FILE) [--hold SECONDS]";

// A cradle as the command line names it: a port, or a simulated pager's file.
struct NamedCradle {
  std::string port;
  std::string sim;
};

// What the commands reach of the machine; a test gives its own.
struct ProductionMachine {
  FileSystem* fs = nullptr;  // the log, the registry, the configuration, the agent file
  // Each cradle's own: its bus paces on its clock, in its thread.
  std::function<std::unique_ptr<Clock>()> new_clock;
  std::function<std::unique_ptr<FileSystem>()> new_files;
  std::function<std::unique_ptr<CradlePort>(const NamedCradle&, Platform& host)> open;
  // Arranges that an open port is let go however the process ends (its
  // signal form in a handler), as the station's is; returns what undoes the
  // arrangement before the port goes. Unset: none is made.
  std::function<std::function<void()>(CradlePort&)> guard_port;
  AskPassword ask;
  std::function<bool()> stop_asked;  // a terminating signal waits
  std::function<std::chrono::nanoseconds()> now;  // the run's clock, for the pagers per hour
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  bool out_is_terminal = false;
  bool err_is_terminal = false;
};

// The process's exit guard as guard_port: the port let go at std::exit and
// released in a signal handler, as the station's.
std::function<void()> guard_at_exit(CradlePort& port);

bool is_production_command(std::string_view first_argument);

// args[0] is the command. Returns the exit status.
int run_production_command(const std::vector<std::string>& args, ProductionMachine& machine);

}  // namespace qm
