// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A file of the source tree (README, the man page, a udev rule), for the
// tests that hold the documents against the code's tables. QM_SOURCE_DIR
// is the test program's own definition.

#include <fstream>
#include <sstream>
#include <string>

namespace qm::test {

inline std::string source_file(const std::string& path) {
  std::ifstream in(std::string(QM_SOURCE_DIR) + "/" + path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace qm::test
