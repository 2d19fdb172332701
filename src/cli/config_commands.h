// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// qmprog show and qmprog diff: configuration files read without the
// station, its agent file, a terminal or a port. Neither writes anything.

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace qm {

struct CommandResult {
  std::string out;
  std::string err;
  // show: 1 when a file was not a configuration, 2 for a usage error.
  // diff, as diff(1) and cmp(1): 1 when the files differ, 2 when one is not
  // a configuration or for a usage error.
  int status = 0;
};

// Their usage, a line each; the usage texts put "usage: " or blanks before.
inline constexpr std::string_view kShowUsage = "qmprog show [--json] FILE...";
inline constexpr std::string_view kDiffUsage = "qmprog diff FILE1 FILE2";

// args[0] is the command; the rest its options and files.
CommandResult config_command(FileSystem& fs, const std::vector<std::string>& args);

// The same from main's arguments (argv[0] the command): prints, returns the status.
int run_config_command(int argc, char** argv);

}  // namespace qm
