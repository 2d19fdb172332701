#pragma once
// The agent login: six hexadecimal digits against bytes 100..102 of the
// agent file.

#include <filesystem>
#include <string_view>

#include "image/station.h"

namespace qm {

inline constexpr std::string_view kAgentFile = "QM300P2.DAT";
inline constexpr int kAgentCodeByte = 100;  // the password's first byte is the agent code

// Fills old_13 and returns once the agent is in. A refused second try, or an
// agent file that cannot be read, ends the process with status 1.
void login(Station& st, const std::filesystem::path& agent_dir = ".");

}  // namespace qm
