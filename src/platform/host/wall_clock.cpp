// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/wall_clock.h"

namespace qm {

// One clock reading supplies every field, so seconds, milliseconds and offset agree.
LocalTime local_time_now() {
  LocalTime t;
  std::timespec now{};
  std::timespec_get(&now, TIME_UTC);
  ::localtime_r(&now.tv_sec, &t.tm);
  // Cut, not rounded: 999,999,999 ns gives 999, never 1000.
  t.millisecond = static_cast<int>(now.tv_nsec / 1'000'000);
  t.utc_offset = t.tm.tm_gmtoff;
  return t;
}

}  // namespace qm
