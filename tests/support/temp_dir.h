// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A fresh folder under the system's temporary directory, removed with
// everything in it when the value goes.

#include <filesystem>

namespace qm::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::filesystem::path path;
};

}  // namespace qm::test
