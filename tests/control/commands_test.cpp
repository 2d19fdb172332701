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

// The main loop on a station whose cradle holds the simulated pager; file
// names are taken in the rig's folder.
struct StationRig : PagerRig {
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

// Keys typed while a run works wait in the PC's 15-key buffer: those
// beyond are dropped with one bell, not queued for afterwards.
TEST(TypedDuringWork, FifteenKeysWaitTheRestAreDroppedWithOneBell) {
  for (size_t typed : {15u, 16u, 40u}) {
    StationRig rig;
    rig.keys.press(key::kSpace);
    rig.keys.burst(std::vector<uint16_t>(typed, key::kRight));
    run_passes(rig);
    EXPECT_EQ(rig.pager.memory(), rig.image_pager_part()) << typed;
    // The result's wait takes one; the other 14 move the cursor round row 0.
    EXPECT_EQ(rig.st.Y1, 14 % 8) << typed;
    const std::vector<double> bells = rig.bell_ms();
    ASSERT_EQ(bells.size(), typed > 15 ? 2u : 1u) << typed << ": the result's bell, and one for the keys dropped";
    if (typed > 15) {
      EXPECT_LT(bells.front(), 100) << "rung as the keys were dropped, during the run";
    }
  }
}

// A paste into an input field costs at most the 15 keys' error beeps.
TEST(TypedDuringWork, APasteIntoAFieldIsOverWithinFifteenBeeps) {
  StationRig rig;
  rig.keys.press(key::kEnter);  // capcode 1's entry
  rig.keys.burst(std::vector<uint16_t>(100'000, ascii_key('x')));
  rig.keys.press(key::kEnter);  // an empty entry: the range error's key wait
  rig.keys.press(key::kEnter);
  rig.keys.press(key::kF10);
  EXPECT_EQ(run_passes(rig), 1);
  EXPECT_LE(rig.now_ms(), 15 * 700 + 2000) << "a beep for each key kept, and no more";
}

}  // namespace
}  // namespace qm::test
