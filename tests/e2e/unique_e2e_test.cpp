// SPDX-License-Identifier: GPL-2.0-or-later
// The station with --unique among qmprog program desks on one log, all on
// the same capcode 1 at once: one pager gets it, whichever it is.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "e2e/desk_folder.h"
#include "e2e/tmux_session.h"
#include "support/temp_dir.h"

namespace qm::e2e {
namespace {

using namespace std::chrono_literals;

class UniqueE2E : public DeskFolderTest {
 protected:
  std::string dump() const { return station_ ? "\n" + station_->screen().text() : ""; }

  std::unique_ptr<TmuxSession> station_;
};

TEST_F(UniqueE2E, TheStationAndTwoDesksOnOneLogGiveTheCapcodeOnce) {
  station_ = std::make_unique<TmuxSession>("'" QMPROG_PATH "' --sim station.sim --unique --batch B; sleep 60", dir_);
  ASSERT_TRUE(station_->wait_for_text("PLEASE ENTER YOUR PASSWORD2:")) << dump();
  station_->type("123456");
  ASSERT_TRUE(station_->wait_for_text("Capcode #1 - 30018")) << dump();
  for (const char* d : {"d1.sim", "d2.sim"}) std::ofstream(folder_.path / d);
  // The desks and SPACE at the same moment.
  std::string desks = "cd '" + dir_ + "' && for d in d1 d2; do ( '" QMPROG_PATH
                      "' program batch.cfg -s $d.sim --once --batch B --password-file pw --quiet >$d.out 2>$d.err; "
                      "echo $? >$d.status ) & done; wait";
  station_->keys("Space");
  int status = -1;
  run(desks, &status);
  ASSERT_TRUE(station_->wait([](const Screen& s) {
    return s.contains("Program data is complete  !") || s.contains("Capcode 1 was given before: not programmed  !");
  }, 30s)) << dump();
  bool station_wrote = station_->screen().contains("Program data is complete  !");
  std::string log = contents(folder_.path / "programming-log.csv");
  EXPECT_EQ(count(log, ",program,complete,"), 1u) << log;
  size_t desks_wrote = 0;
  for (const char* d : {"d1", "d2"}) desks_wrote += contents(folder_.path / (std::string(d) + ".status")) == "0\n";
  EXPECT_EQ(desks_wrote + (station_wrote ? 1 : 0), 1u) << log << dump();
}

}  // namespace
}  // namespace qm::e2e
