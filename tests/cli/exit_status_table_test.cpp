// SPDX-License-Identifier: GPL-2.0-or-later
// The exit-status table as the one source: README's table and the man
// page's EXIT STATUS give every command's statuses in its words, and no other.
#include "cli/exit_statuses.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>

#include "cli/options.h"
#include "cli/production_commands.h"
#include "cli/registry_commands.h"
#include "support/source_file.h"

namespace qm::test {
namespace {

using Entry = std::tuple<std::string, int, std::string>;  // command, status, meaning

std::set<Entry> table() {
  std::set<Entry> t;
  for (const ExitStatus& s : kExitStatuses) t.emplace(s.command, s.status, s.meaning);
  return t;
}

// The section from the line heading to the next heading of its level.
std::string section(const std::string& text, const std::string& heading, const std::string& next) {
  size_t from = text.find("\n" + heading + "\n");
  if (from == std::string::npos) return "";
  from += heading.size() + 2;
  return text.substr(from, text.find("\n" + next, from) - from);
}

// | `qmprog show` | 1 | meaning |
std::set<Entry> readme_table() {
  std::set<Entry> t;
  std::istringstream lines(section(source_file("README.md"), "## Exit statuses", "## "));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("| `qmprog", 0) != 0) continue;
    size_t end_cmd = line.find("` | ");
    std::string command = line.substr(3, end_cmd - 3);
    command = command == "qmprog" ? command : command.substr(std::string("qmprog ").size());
    size_t status_at = end_cmd + 4, meaning_at = line.find(" | ", status_at) + 3;
    t.emplace(command, std::stoi(line.substr(status_at)), line.substr(meaning_at, line.size() - meaning_at - 2));
  }
  return t;
}

// .SS qmprog show / .TP / .B 1 / the meaning, capitalised, ending in a full stop.
std::set<Entry> man_page_table() {
  std::set<Entry> t;
  std::istringstream lines(section(source_file("doc/qmprog.1"), ".SH EXIT STATUS", ".SH "));
  std::string command, text;
  int status = -1;
  auto done = [&] {
    if (status < 0) return;
    std::string meaning;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text.compare(i, 2, "\\-") == 0) ++i;
      meaning += text[i];
    }
    if (!meaning.empty() && meaning.back() == '.') meaning.pop_back();
    if (!meaning.empty()) meaning[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(meaning[0])));
    t.emplace(command, status, meaning);
    status = -1;
    text.clear();
  };
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(".SS ", 0) == 0) {
      done();
      command = line.substr(4) == "qmprog" ? "qmprog" : line.substr(4 + std::string("qmprog ").size());
    } else if (line.rfind(".B ", 0) == 0 && status < 0) {
      status = std::stoi(line.substr(3));
    } else if (line == ".TP") {
      done();
    } else if (status >= 0) {
      text += (text.empty() ? "" : " ") + line;
    }
  }
  done();
  return t;
}

TEST(ExitStatusTable, ReadmeAndTheManPageGiveEveryStatusInTheTablesWords) {
  std::set<Entry> want = table();
  EXPECT_EQ(readme_table(), want);
  EXPECT_EQ(man_page_table(), want);
}

// Each command the binary takes is in the table, with its success as 0,
// and each status once per command.
TEST(ExitStatusTable, EveryCommandIsThereOnceForEachStatus) {
  std::set<std::string> commands;
  std::set<std::pair<std::string, int>> statuses;
  for (const ExitStatus& s : kExitStatuses) {
    commands.insert(std::string(s.command));
    EXPECT_TRUE(statuses.emplace(s.command, s.status).second) << s.command << " " << s.status;
  }
  EXPECT_EQ(commands, (std::set<std::string>{"qmprog", "show", "diff", "log", "program", "read", "verify", "cable", "registry"}));
  for (const std::string& c : commands) {
    EXPECT_TRUE(c == "qmprog" || c == "log" || is_config_command(c) || is_production_command(c) || is_registry_command(c)) << c;
    EXPECT_TRUE(statuses.contains({c, 0})) << c;
  }
}

}  // namespace
}  // namespace qm::test
