// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A log is a log: the file --log names is used only when it is missing,
// empty, or begins with a header this station (or an earlier one) wrote,
// so that a configuration or a text given by mistake is never appended to.

#include <optional>
#include <string>

#include "platform/file_system.h"

namespace qm {

// Why the file at path cannot be the programming log; nothing when it can.
std::optional<std::string> log_file_problem(FileSystem& fs, const std::string& path);
// Whether the log at path was begun by a station that wrote no batch column.
bool log_lacks_batch_column(FileSystem& fs, const std::string& path);

}  // namespace qm
