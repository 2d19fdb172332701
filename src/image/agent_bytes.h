// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the agent file's bytes hold (reading it is files/agent_file.h): it
// is read once at login, never written. Bytes 100..102 are the agent's
// password; its first byte is the agent code, which every pager the agent
// programs carries.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qm {

namespace agent_file {
inline constexpr std::string_view kName = "QM300P2.DAT";
inline constexpr size_t kSize = 128;
inline constexpr size_t kPasswordByte = 100;
inline constexpr size_t kPasswordLength = 3;
inline constexpr size_t kAgentCodeByte = kPasswordByte;
}  // namespace agent_file

using AgentFile = std::array<uint8_t, agent_file::kSize>;  // old_13

inline uint8_t agent_code(const AgentFile& old_13) { return old_13[agent_file::kAgentCodeByte]; }

inline std::span<const uint8_t, agent_file::kPasswordLength> agent_password(const AgentFile& old_13) {
  return std::span(old_13).subspan<agent_file::kPasswordByte, agent_file::kPasswordLength>();
}

}  // namespace qm
