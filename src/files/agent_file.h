#pragma once
// The agent file: 128 bytes read once at login and never written; bytes
// 100 to 102 hold the agent password, whose first byte is the agent code.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace qm {

inline constexpr std::string_view kAgentFile = "QM300P2.DAT";
inline constexpr int kAgentCodeByte = 100;  // the password's first byte is the agent code
// A file that ends before the password's last byte holds no password.
inline constexpr size_t kAgentFileShortest = kAgentCodeByte + 3;

struct AgentFile {
  std::array<uint8_t, 128> bytes{};    // bytes past the file's end read as 0xFF
  std::optional<std::string> failure;  // why it cannot be used, if it cannot
};

AgentFile read_agent_file(FileSystem& fs, const std::string& path);

// True when name is the agent file of agent_folder, whatever path or case
// of letters spells it.
bool names_agent_file(FileSystem& fs, const std::string& name, const std::string& agent_folder = ".");

}  // namespace qm
