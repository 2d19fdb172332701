// SPDX-License-Identifier: GPL-2.0-or-later
// The command keys run their operations from the item wait, against the
// simulated pager and real files.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "image/fields.h"
#include "support/control_rig.h"
#include "support/link_rig.h"

namespace qm::test {
namespace {

// The main loop on a station whose cradle holds the simulated pager, in a
// scratch folder that is the current directory for file names.
struct StationRig : PagerRig {
  StationRig() : old_cwd(std::filesystem::current_path()) { std::filesystem::current_path(dir.path); }
  ~StationRig() { std::filesystem::current_path(old_cwd); }
  std::filesystem::path old_cwd;
  bool shows(int row, const std::string& text) const { return this->row(row).find(text) != std::string::npos; }
};

TEST(CommandKeys, SpaceProgramsThePagerAndShowsTheResult) {
  StationRig rig;
  rig.keys.press(key::kSpace);
  run_passes(rig);  // ends in the result's key read
  EXPECT_TRUE(rig.shows(18, "Program data is complete  !")) << rig.row(18);
  EXPECT_EQ(rig.pager.memory(), rig.image_pager_part());
}

TEST(CommandKeys, F3ReadsAnUnownedPagerTheNextScreenSaysSo) {
  StationRig rig;
  rig.keys.press(key::kF3);
  run_passes(rig);  // ends in the notice's key read
  EXPECT_TRUE(rig.shows(18, "Read data is complete   !")) << rig.row(18);
  EXPECT_EQ(get(rig.st.image(), field::agent_code), 0u);
  EXPECT_EQ(rig.text(3, 11, 31), "Pass Word1             - 004719");
}

TEST(CommandKeys, F9VerifiesThePager) {
  StationRig rig;
  rig.pager.set_memory(rig.image_pager_part());
  rig.keys.press(key::kF9);
  run_passes(rig);
  EXPECT_TRUE(rig.shows(18, "Verify  data is right !")) << rig.row(18);
}

TEST(CommandKeys, F4SavesAndF5LoadsTheBlock) {
  StationRig rig;
  set_capcode(rig.st.image(), 1, 8);
  rig.keys.press(key::kF4);
  rig.keys.type("batch\r");
  run_passes(rig);  // ends in the save result's key read
  EXPECT_TRUE(rig.shows(18, "Write file complete  !")) << rig.row(18);
  set_capcode(rig.st.image(), 1, 9);  // the next run starts a fresh pass
  rig.keys.press(key::kF5);
  rig.keys.type("batch\r");
  run_passes(rig);  // ends in the load notice's key read
  EXPECT_EQ(std::filesystem::file_size(rig.dir.path / "batch"), 128u);
  EXPECT_TRUE(rig.shows(18, "Read from file is complete  !")) << rig.row(18);
  EXPECT_EQ(rig.text(16, 4, 2), "8 ");
}

}  // namespace
}  // namespace qm::test
