// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The station from login to F10.

#include <filesystem>

#include "station/station.h"

namespace qm {

// One pass: clear, draw the main screen and its frame, handle one key.
void main_pass(Station& st);

// Logs the agent in (agent file in agent_dir), then passes for ever.
[[noreturn]] void run_station(Station& st, const std::filesystem::path& agent_dir = ".");

}  // namespace qm
