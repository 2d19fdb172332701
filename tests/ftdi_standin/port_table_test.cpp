// SPDX-License-Identifier: GPL-2.0-or-later
// The port table and the adapters' ids as the one source: the udev rule,
// README and the man page name the same adapters and kinds of port.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "platform/cradle/ftdi_chip.h"
#include "platform/cradle/port_kinds.h"
#include "support/source_file.h"

namespace qm::test {
namespace {

// Four lower-case hex digits each, zero-padded: vendor 0x0403 and product 0x6001 give "0403:6001",
// the spelling that the rule file, README and man page are searched for.
std::string id_of(const FtdiModel& m) {
  char id[16];
  std::snprintf(id, sizeof id, "%04x:%04x", m.vid, m.pid);
  return id;
}

TEST(PortTable, TheUdevRuleGivesAccessToEveryAdapterAndNoOther) {
  std::string rules = source_file("packaging/60-qmprog.rules");
  // Each rule: ATTR{idVendor}=="0403", ATTR{idProduct}=="6001", TAG+="uaccess"
  const std::string vendor = "ATTR{idVendor}==\"", product = "\", ATTR{idProduct}==\"", tag = "\", TAG+=\"uaccess\"";
  // As sets, neither the order of the rules nor a repeated one matters; the comparison fails on an
  // adapter without a rule and on a rule without an adapter.
  std::set<std::string> in_rule, in_table;
  std::istringstream lines(rules);
  for (std::string line; std::getline(lines, line);) {
    size_t v = line.find(vendor);
    // The 4 is the length of an id, so the product match must start right after the vendor's four
    // digits.
    if (v == std::string::npos || line.compare(v + vendor.size() + 4, product.size(), product) != 0) continue;
    size_t p = v + vendor.size() + 4 + product.size();
    // A rule that doesn't grant uaccess straight after the product id is not counted, so its
    // adapter shows up as missing.
    if (line.compare(p + 4, tag.size(), tag) != 0) continue;
    in_rule.insert(line.substr(v + vendor.size(), 4) + ":" + line.substr(p, 4));
  }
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
  // Must come before the substr(), which throws when from is npos.
  ASSERT_NE(from, std::string::npos);
  std::string option = man.substr(from, to - from);
  // The help as one line of words.
  std::string help;
  // Rejoined with single spaces, so a phrase that the help wraps over two lines is still found.
  std::istringstream words(port_help());
  for (std::string w; words >> w;) help += w + " ";
  for (const PortKind* k : kPortKinds) {
    if (!*k->help) continue;
    EXPECT_NE(option.find(k->man), std::string::npos) << k->name;
    // Twenty characters at most; a shorter help text is compared whole.
    std::string first_words = std::string(k->help).substr(0, 20);
    EXPECT_NE(help.find(first_words), std::string::npos) << k->name;
  }
  for (const FtdiModel& m : kFtdiModels) EXPECT_NE(help.find(m.name), std::string::npos) << m.name;
}

}  // namespace
}  // namespace qm::test
