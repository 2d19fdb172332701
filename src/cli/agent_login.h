// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The agent's login for the commands that run without the full screen, as
// at the station: the agent file in the working folder and its six
// hexadecimal digits, asked on the terminal without echo (two tries) or
// read from a file only its owner may read. Never from the command line.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "image/agent_bytes.h"
#include "platform/file_system.h"

namespace qm {

// The three bytes of six hexadecimal digits, blanks around them aside.
std::optional<std::array<uint8_t, 3>> parse_password(std::string_view typed);

struct AgentLogin {
  std::optional<AgentFile> agent;  // logged in
  std::string failure;             // why not
};

// ask: one typed line, or none (no terminal) with why in its failure.
using AskPassword = std::function<std::optional<std::string>(const std::string& prompt, std::string& failure)>;

// password_file empty: asked through ask.
AgentLogin log_in(FileSystem& fs, const std::string& password_file, const AskPassword& ask);

}  // namespace qm
