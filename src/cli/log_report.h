// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// qmprog log: what a registrar needs from programming logs. Per batch label
// and for the whole: the programming runs by result and the capcodes 1 and 2
// given out; every capcode 1 given to more than one pager; the capcode 2
// values the capcode 2 increase repeats by design; the runs that were
// interrupted. With --given, the capcodes given out instead, as CSV (time,
// port, batch, capcodes 1 and 2 with their enables), of one batch with
// --batch. Reads the logs, writes
// nothing.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/config_commands.h"
#include "cli/exit_statuses.h"
#include "platform/file_system.h"

namespace qm {

inline constexpr std::string_view kLogUsage =
    "qmprog log [--json | --given] FILE...\n       qmprog log --given --batch TEXT FILE...";

// Exit statuses.
inline constexpr int kLogClean = exit_status("log", "clean");
inline constexpr int kLogCapcode1Twice = exit_status("log", "capcode 1 twice");
inline constexpr int kLogNotRead = exit_status("log", "not read");
inline constexpr int kLogRowsLeftOut = exit_status("log", "rows left out");

// args[0] is "log"; the rest its options and files. The report in out.
CommandResult log_command(FileSystem& fs, const std::vector<std::string>& args);
// The same, the report handed to out piece by piece as it is made.
CommandResult log_command(FileSystem& fs, const std::vector<std::string>& args,
                          const std::function<void(std::string_view)>& out);

// The same from main's arguments (argv[0] "log"): prints, returns the status.
int run_log_command(int argc, char** argv);

}  // namespace qm
