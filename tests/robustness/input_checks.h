// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// One outside input fed to the station, and what must hold afterwards:
// shared by the seeded fuzz loop and the libFuzzer target. Each returns
// what it found wrong, or an empty string.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "sim/simulated_pager.h"

namespace qm::test {

// F5 loads these bytes as a configuration file, the next pass draws the
// result, and F4 saves it again.
std::string check_config_file(std::span<const uint8_t> file);

// The login with these bytes as the agent file in folder; the agent types
// `first`, then `second` on a refusal (six hexadecimal digits each).
std::string check_agent_file(const std::filesystem::path& folder, std::span<const uint8_t> file,
                             const std::string& first, const std::string& second);

// A pager with this memory in the cradle: F3 reads it, F9 verifies it, SPACE
// programs it, each against what the pager holds.
std::string check_pager_memory(const SimulatedPager::Memory& memory);

}  // namespace qm::test
