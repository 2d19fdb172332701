// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/agent_login.h"

#include <algorithm>

#include "files/agent_file.h"
#include "files/file_head.h"
#include "platform/error_text.h"

namespace qm {

namespace {

// Logs an agent in by comparing three typed bytes with the ones agent_password takes from the
// agent file. log_in reads the agent file first, then gets the typed text from the password file
// or from ask, and passes it through parse_password and matches. The result holds the agent only
// after a match; otherwise failure says why.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool matches(const std::array<uint8_t, 3>& p, const AgentFile& agent) {
  auto want = agent_password(agent);
  return std::equal(p.begin(), p.end(), want.begin());
}

// The first line of a file that only its owner may read.
std::optional<std::string> password_in(FileSystem& fs, const std::string& name, std::string& failure) {
  FileInfo info;
  // Type, mode and owner are checked before the contents are read, so a refused file is never
  // opened for its password here.
  if (int rc = fs.stat(name, info); rc < 0) {
    failure = name + ": " + error_text(rc);
    return std::nullopt;
  }
  if (!info.regular) {
    failure = name + ": " + std::string(kNotRegularFile);
    return std::nullopt;
  }
  // The mask keeps the group's and others' bits: 0640 & 077 is 040 and is refused, 0600 gives 0
  // and passes.
  if ((info.mode & 077) != 0 || info.owner != fs.user()) {
    failure = name + ": refused, since others than its owner may read it (chmod 600 " + name + ")";
    return std::nullopt;
  }
  FileHead head = read_regular_file_head(fs, name, 256);
  if (head.failure) {
    failure = name + ": " + *head.failure;
    return std::nullopt;
  }
  std::string text(head.bytes.begin(), head.bytes.end());
  // With no newline, find returns npos and substr keeps the whole text.
  return text.substr(0, text.find('\n'));
}

}  // namespace

std::optional<std::array<uint8_t, 3>> parse_password(std::string_view typed) {
  while (!typed.empty() && (typed.front() == ' ' || typed.front() == '\t')) typed.remove_prefix(1);
  while (!typed.empty() && (typed.back() == ' ' || typed.back() == '\t' || typed.back() == '\r'))
    typed.remove_suffix(1);
  // Exactly six characters keep the index 2 * i + 1 at 5 or below in the loop.
  if (typed.size() != 6) return std::nullopt;
  std::array<uint8_t, 3> p{};
  for (size_t i = 0; i < 3; ++i) {
    int hi = hex_digit(typed[2 * i]), lo = hex_digit(typed[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // The digits "3f" give 3 << 4 | 15, which is 0x3F.
    p[i] = static_cast<uint8_t>(hi << 4 | lo);
  }
  return p;
}

AgentLogin log_in(FileSystem& fs, const std::string& password_file, const AskPassword& ask) {
  AgentLogin out;
  AgentFileRead agent = read_agent_file(fs, std::string(agent_file::kName));
  if (agent.failure) {
    out.failure = std::string(agent_file::kName) + " cannot be read in " + fs.absolute(".") + ": " + *agent.failure +
                  " (run qmprog in the folder that holds the agent file)";
    return out;
  }
  if (!password_file.empty()) {
    auto typed = password_in(fs, password_file, out.failure);
    if (!typed) return out;
    if (typed->find_first_not_of(" \t\r") == std::string::npos) {
      out.failure = password_file + ": the password file is empty (its first line holds the password)";
      return out;
    }
    // A password file gets a single try, and text that does not parse counts as a wrong password.
    auto p = parse_password(*typed);
    if (p && matches(*p, agent.bytes)) {
      out.agent = agent.bytes;
      return out;
    }
    out.failure = password_file + ": wrong password";
    return out;
  }
  // Mistyped text uses up a try like a wrong password, while no answer from ask ends the login at
  // once.
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string why;
    auto typed = ask(attempt == 0 ? "Agent password: " : "Wrong password. Again: ", why);
    if (!typed) {
      out.failure = why + " (or give --password-file FILE)";
      return out;
    }
    auto p = parse_password(*typed);
    if (p && matches(*p, agent.bytes)) {
      out.agent = agent.bytes;
      return out;
    }
  }
  out.failure = "wrong password";
  return out;
}

}  // namespace qm
