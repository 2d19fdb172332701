// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The local time of day, for records that people read later.

#include <ctime>

namespace qm {

struct LocalTime {
  std::tm tm{};            // broken down in the local time zone
  long utc_offset = 0;     // seconds east of UTC
  int millisecond = -1;    // within the second; -1: the time is to the second
};

LocalTime local_time_now();

}  // namespace qm
