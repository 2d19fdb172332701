// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/temp_dir.h"

#include <stdlib.h>

#include <stdexcept>
#include <string>

namespace qm::test {

// Makes a folder whose unique name mkdtemp writes over the X's in the pattern, and deletes the
// whole tree on destruction.
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qm-test-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  path = pattern;
}

TempDir::~TempDir() {
  // A failed removal is dropped, since a destructor must not throw.
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

}  // namespace qm::test
