// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/agent_dir.h"

#include <fstream>
#include <string>

#include "control/login.h"

namespace qm::test {

// Builds the login's agent file as bytes and puts it in a temporary folder. The pattern is i * 7
// cut to a byte, so byte 37 is 259 - 256 = 3.
std::vector<uint8_t> agent_file(uint8_t b100, uint8_t b101, uint8_t b102) {
  std::vector<uint8_t> bytes(128);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  bytes[100] = b100;
  bytes[101] = b101;
  bytes[102] = b102;
  return bytes;
}

AgentDir::AgentDir() = default;

AgentDir::AgentDir(const std::vector<uint8_t>& contents) : AgentDir() {
  // Closed when the constructor ends, so the bytes are written out before a test uses the folder.
  std::ofstream out(path() / agent_file::kName, std::ios::binary);
  out.write(reinterpret_cast<const char*>(contents.data()), static_cast<std::streamsize>(contents.size()));
}

}  // namespace qm::test
