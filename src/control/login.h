// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The agent login: six hexadecimal digits against bytes 100..102 of the
// agent file.

#include <filesystem>
#include <string_view>

#include "files/agent_file.h"
#include "station/station.h"

namespace qm {

// Fills old_13 and returns once the agent is in. A refused second try, or an
// agent file that cannot be read or is too short to hold a password, ends
// the process with status 1.
void login(Station& st, const std::filesystem::path& agent_dir = ".");

}  // namespace qm
