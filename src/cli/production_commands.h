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
inline constexpr int kProductionNoPager = exit_status("program", "no pager");
// How long --once waits for a pager in each cradle unless --wait says.
inline constexpr long kDefaultOnceWaitSeconds = 60;

inline constexpr std::string_view kProgramUsage =
    "qmprog program CONFIG (-p PORT | -s FILE [--fault WORD])...\n"
    "              [--step 1|2|1,2] [--batch TEXT] [--count N | --once [--wait SECONDS]]\n"
    "              [--continue] [--registry LOG|URI]... [--desk NAME]\n"
    "              [--range A-B]... [--ranges FILE] [--allow-repeat] [--reprogram]\n"
    "              [--log FILE | --no-log] [--password-file FILE] [--json] [--quiet]";
inline constexpr std::string_view kReadUsage =
    "qmprog read (-p PORT | -s FILE [--fault WORD]) [-o FILE] [--json]\n"
    "              [--log FILE | --no-log] [--batch TEXT] [--password-file FILE]";
inline constexpr std::string_view kVerifyUsage =
    "qmprog verify CONFIG (-p PORT | -s FILE [--fault WORD])\n"
    "              [--as-given [--registry LOG]... | --capcode1 N [--capcode2 M]]\n"
    "              [--log FILE | --no-log] [--batch TEXT] [--password-file FILE]";
inline constexpr std::string_view kCableUsage = "qmprog cable (-p PORT | -s FILE) [--hold SECONDS]";

// A cradle as the command line names it: a port, or a simulated pager's file.
struct NamedCradle {
  std::string port;
  std::string sim;
  std::string fault;  // the --fault word a simulated cradle acts out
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
  // Why a --fault word names no fault; empty when it names one. Unset: every
  // word is taken.
  std::function<std::string(std::string_view)> fault_problem;
  std::function<bool()> stop_asked;  // a terminating signal waits
  // Where standard input is a terminal: waits for ENTER; false when the
  // input ended. Unset: no key to wait for.
  std::function<bool()> wait_enter;
  std::function<std::chrono::nanoseconds()> now;  // the run's clock, for the pagers per hour
  std::function<int()> out_columns;               // the width of the terminal on out; unset: 80
  // Calls back at each resize of the terminal on out while what it returns
  // is held. Unset: no resize is followed.
  std::function<std::shared_ptr<void>(std::function<void()>)> watch_resizes;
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
