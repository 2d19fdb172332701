// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/wall_clock.h"

namespace qm {

// Derives the broken-down time and its offset from a single clock reading.
LocalTime local_time_now() {
  LocalTime t;
  std::time_t now = std::time(nullptr);
  ::localtime_r(&now, &t.tm);
  t.utc_offset = t.tm.tm_gmtoff;
  return t;
}

}  // namespace qm
