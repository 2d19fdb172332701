#include "files/agent_file.h"

#include <algorithm>
#include <cctype>

#include "files/file_head.h"

namespace qm {

namespace {

bool same_letters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

bool same_file(FileSystem& fs, const std::string& a, const std::string& b) {
  FileInfo fa, fb;
  return fs.stat(a, fa) == 0 && fs.stat(b, fb) == 0 && fa.same_file(fb);
}

std::string base_name(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

AgentFileRead read_agent_file(FileSystem& fs, const std::string& path) {
  AgentFileRead agent;
  FileHead head = read_file_head(fs, path, agent.bytes.size());
  agent.bytes.fill(0xFF);
  std::copy(head.bytes.begin(), head.bytes.end(), agent.bytes.begin());
  if (head.failure)
    agent.failure = head.failure;
  else if (head.bytes.size() < kAgentFileShortest)
    agent.failure = "too short (" + std::to_string(head.bytes.size()) + " bytes)";
  return agent;
}

bool names_agent_file(FileSystem& fs, const std::string& name, const std::string& agent_folder) {
  if (same_file(fs, name, agent_folder + "/" + std::string(agent_file::kName))) return true;
  // Every spelling of its name in its folder, existing or not: a file
  // system that ignores case takes each for the agent file.
  return same_letters(base_name(name), agent_file::kName) && same_file(fs, folder_of(name), agent_folder);
}

}  // namespace qm
