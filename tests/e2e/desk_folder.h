// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A desk's folder for the production commands' end-to-end tests: the
// agent file, a password file only its owner reads, and batch.cfg, a
// configuration as F4 saves it from a factory-fresh pager.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/tmux_session.h"
#include "support/temp_dir.h"

namespace qm::e2e {

class DeskFolderTest : public TmuxTest {
 protected:
  void SetUp() override {
    TmuxTest::SetUp();
    if (IsSkipped()) return;
    dir_ = folder_.path.string();
    write_agent_file(dir_);
    std::ofstream(folder_.path / "pw") << "123456\n";
    std::filesystem::permissions(folder_.path / "pw", std::filesystem::perms::owner_read);
    std::ofstream(folder_.path / "fresh.sim");
    int status = -1;
    run("cd '" + dir_ + "' && '" QMPROG_PATH "' read -s fresh.sim -o batch.cfg --password-file pw --no-log", &status);
    ASSERT_EQ(status, 0);
  }

  test::TempDir folder_;
  std::string dir_;
};

}  // namespace qm::e2e
