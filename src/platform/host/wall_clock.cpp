// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/wall_clock.h"

namespace qm {

LocalTime local_time_now() {
  LocalTime t;
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  std::time_t now = ts.tv_sec;
  ::localtime_r(&now, &t.tm);
  t.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
  t.utc_offset = t.tm.tm_gmtoff;
  return t;
}

}  // namespace qm
