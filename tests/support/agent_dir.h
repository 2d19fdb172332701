// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A temporary folder for the login's agent file, removed afterwards.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "support/temp_dir.h"

namespace qm::test {

// 128 bytes with the password at 100..102 and a pattern elsewhere.
std::vector<uint8_t> agent_file(uint8_t b100, uint8_t b101, uint8_t b102);

class AgentDir {
 public:
  AgentDir();  // no agent file in it
  explicit AgentDir(const std::vector<uint8_t>& contents);
  AgentDir(const AgentDir&) = delete;
  AgentDir& operator=(const AgentDir&) = delete;

  const std::filesystem::path& path() const { return dir_.path; }

 private:
  TempDir dir_;
};

}  // namespace qm::test
