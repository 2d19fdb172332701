// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Telling, before the station starts, whether a file can hold a simulated
// pager's memory, without taking it: the lock is still the first
// transfer's, where a second station is told in the message area.

#include <optional>
#include <string>

#include "platform/file_system.h"

namespace qm {

// Nothing when file can serve: missing, with a folder a file can be made in
// (the first transfer makes a factory-fresh pager there), or a regular file
// of the pager's 48 bytes that opens for reading and writing. Else why not.
std::optional<std::string> pager_file_problem(FileSystem& fs, const std::string& file);

}  // namespace qm
