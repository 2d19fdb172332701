// SPDX-License-Identifier: GPL-2.0-or-later
// The port table and the adapters' ids as the one source: the udev rule,
// README and the man page name the same adapters and kinds of port.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "platform/cradle/ftdi_chip.h"
#include "platform/cradle/port_kinds.h"

namespace qm::test {
namespace {

std::string source_file(const std::string& path) {
  std::ifstream in(std::string(QM_SOURCE_DIR) + "/" + path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string id_of(const FtdiModel& m) {
  char id[16];
  std::snprintf(id, sizeof id, "%04x:%04x", m.vid, m.pid);
  return id;
}

TEST(PortTable, TheUdevRuleGivesAccessToEveryAdapterAndNoOther) {
  std::string rules = source_file("packaging/60-qmprog.rules");
  std::regex line(R"re(ATTR\{idVendor\}=="([0-9a-f]{4})", ATTR\{idProduct\}=="([0-9a-f]{4})", TAG\+="uaccess")re");
  std::set<std::string> in_rule, in_table;
  for (auto it = std::sregex_iterator(rules.begin(), rules.end(), line); it != std::sregex_iterator(); ++it)
    in_rule.insert((*it)[1].str() + ":" + (*it)[2].str());
  for (const FtdiModel& m : kFtdiModels) in_table.insert(id_of(m));
  EXPECT_EQ(in_rule, in_table);
}

TEST(PortTable, ReadmeAndTheManPageNameEveryAdapterWithItsId) {
  std::string readme = source_file("README.md"), man = source_file("doc/qmprog.1");
  for (const FtdiModel& m : kFtdiModels) {
    EXPECT_NE(readme.find(std::string(m.name) + " " + id_of(m)), std::string::npos) << m.name;
    EXPECT_NE(readme.find("| " + std::string(m.name) + " | " + id_of(m)), std::string::npos) << m.name;
    EXPECT_NE(man.find(std::string(m.name) + " (" + id_of(m)), std::string::npos) << m.name;
  }
}

TEST(PortTable, TheManPageAndTheHelpNameEveryKindOfPort) {
  std::string man = source_file("doc/qmprog.1");
  size_t from = man.find(".BI \\-p "), to = man.find(".TP", from);
  ASSERT_NE(from, std::string::npos);
  std::string option = man.substr(from, to - from);
  // The help as one line of words.
  std::string help;
  std::istringstream words(port_help());
  for (std::string w; words >> w;) help += w + " ";
  for (const PortKind* k : kPortKinds) {
    if (!*k->help) continue;
    EXPECT_NE(option.find(k->man), std::string::npos) << k->name;
    std::string first_words = std::string(k->help).substr(0, 20);
    EXPECT_NE(help.find(first_words), std::string::npos) << k->name;
  }
  for (const FtdiModel& m : kFtdiModels) EXPECT_NE(help.find(m.name), std::string::npos) << m.name;
}

}  // namespace
}  // namespace qm::test
