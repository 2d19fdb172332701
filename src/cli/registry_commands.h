// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// qmprog registry: the capcode registry that several desks share on a
// PostgreSQL server. init makes its tables (once: a second init changes
// nothing), import brings in the capcodes that programming logs gave out
// before it (and holds those an interrupted run or a read-back that
// differs may have written), show lists the capcodes taken.

#include <string>
#include <string_view>
#include <vector>

#include "cli/exit_statuses.h"
#include "cli/config_commands.h"
#include "platform/file_system.h"

namespace qm {

inline constexpr std::string_view kRegistryInitUsage = "qmprog registry init URI";
inline constexpr std::string_view kRegistryImportUsage = "qmprog registry import [--desk NAME] URI LOG...";
inline constexpr std::string_view kRegistryShowUsage = "qmprog registry show [--batch TEXT] [--json] URI";

// Exit statuses.
inline constexpr int kRegistryDone = exit_status("registry", "done");
inline constexpr int kRegistryUsageError = exit_status("registry", "usage");
inline constexpr int kRegistryUnusable = exit_status("registry", "cannot use");  // the server, or a log

bool is_registry_command(std::string_view word);

// args[0] is "registry"; desk names this machine where --desk does not.
CommandResult registry_command(FileSystem& fs, const std::vector<std::string>& args, const std::string& desk);

// The same from main's arguments (argv[0] "registry"): prints, returns the status.
int run_registry_command(int argc, char** argv);

}  // namespace qm
