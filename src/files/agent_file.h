// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Reading the agent file at login, and knowing it by any name so that
// nothing ever writes it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "image/agent_bytes.h"
#include "platform/file_system.h"

namespace qm {

// A file that ends before the password's last byte holds no password.
inline constexpr size_t kAgentFileShortest = agent_file::kPasswordByte + agent_file::kPasswordLength;

struct AgentFileRead {
  AgentFile bytes{};                   // bytes past the file's end read as 0xFF
  std::optional<std::string> failure;  // why it cannot be used, if it cannot
};

AgentFileRead read_agent_file(FileSystem& fs, const std::string& path);

// True when name is the agent file of agent_folder, whatever path or case
// of letters spells it.
bool names_agent_file(FileSystem& fs, const std::string& name, const std::string& agent_folder = ".");

// Why a name that names_agent_file knows is refused.
inline constexpr std::string_view kIsTheAgentFile = "this is the agent file";

}  // namespace qm
