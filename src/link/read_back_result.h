// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The end of a programming run and of a verify: what the pager was read back
// to hold, against the working image.

#include <string_view>

#include "station/link_observer.h"
#include "station/station.h"
#include "ui/result_box.h"

namespace qm {

struct ReadBackTexts {
  ResultBox failure_box;
  std::string_view failure;
  ResultBox success_box;
  std::string_view success;
};

// Compares old_16's pager part with the image, reports op's outcome and
// shows it: a difference with the error sound and 1.5 s, a match with the
// bell. True when they match. What follows (a pause, the key) is the caller's.
bool show_read_back(Station& st, LinkOperation op, const ReadBackTexts& texts);

}  // namespace qm
