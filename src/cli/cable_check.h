// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// qmprog cable: a check of a cradle's wiring for the dealer who builds one.
// With no pager in the cradle it drives each line in turn, naming the DB25
// pin to measure, then reads the data line back with data out high and low,
// and looks for a pager, whose answer would hide the cable's.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/cradle_port.h"
#include "platform/platform.h"

namespace qm {

struct CableCheck {
  bool right = false;                  // the data line followed data out both ways
  std::optional<std::string> trouble;  // the port could not be used
};

// How each level gives way to the next: after hold, or when next returns
// (a key at the terminal; false: the input ended).
struct CableSteps {
  std::chrono::milliseconds hold{3000};
  std::function<bool()> next;
};

// say gets each line of the check as it comes.
CableCheck check_cable(CradlePort& port, Platform& host, const CableSteps& steps,
                       const std::function<void(const std::string&)>& say);

}  // namespace qm
