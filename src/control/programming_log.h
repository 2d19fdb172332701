// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The programming log: one CSV record per read, verify and programming run,
// appended to a file, so that a dealer knows afterwards which capcodes went
// into which pager.

#include <functional>
#include <optional>
#include <string>

#include "link/link_observer.h"
#include "files/record_file.h"
#include "platform/wall_clock.h"

namespace qm {

class ProgrammingLog : public LinkObserver {
 public:
  // port names the cradle's port in the records: the device, or sim:FILE.
  ProgrammingLog(AppendFile& file, std::string path, std::string port,
                 std::function<LocalTime()> now = local_time_now);

  void link_done(const Station& st, LinkOperation op, LinkResult result) override;
  // A log that cannot be written is said once per run; the station goes on.
  void after_redraw(Platform& pf) override;

 private:
  AppendFile& file_;
  std::string path_;
  std::string port_;
  std::function<LocalTime()> now_;
  std::optional<std::string> trouble_;  // the first failure, until it is told
  bool told_ = false;
};

}  // namespace qm
