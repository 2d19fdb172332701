// SPDX-License-Identifier: GPL-2.0-or-later
#include "files/agent_file.h"

#include <algorithm>

#include "files/file_head.h"
#include "files/same_file.h"

namespace qm {

AgentFileRead read_agent_file(FileSystem& fs, const std::string& path) {
  AgentFileRead agent;
  // Asking for no more than the array's size keeps the copy below within agent.bytes.
  FileHead head = read_file_head(fs, path, agent.bytes.size());
  agent.bytes.fill(0xFF);
  std::copy(head.bytes.begin(), head.bytes.end(), agent.bytes.begin());
  // A read failure is reported ahead of the length, since a read that broke off may also look
  // short. Exactly kAgentFileShortest bytes are enough.
  if (head.failure)
    agent.failure = head.failure;
  else if (head.bytes.size() < kAgentFileShortest)
    agent.failure = "too short (" + std::to_string(head.bytes.size()) + " bytes)";
  return agent;
}

bool names_agent_file(FileSystem& fs, const std::string& name, const std::string& agent_folder) {
  return names_file(fs, name, agent_folder + "/" + std::string(agent_file::kName));
}

}  // namespace qm
