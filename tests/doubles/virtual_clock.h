// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The clock of the virtual platform.

#include <algorithm>
#include <chrono>

#include "platform/clock.h"

namespace qm {

// Time that passes only when the station waits: tests run in microseconds
// and can still say exactly how long an operation took.
class VirtualClock : public Clock {
 public:
  void delay(unsigned ms) override { now_ += std::chrono::milliseconds(ms); }
  std::chrono::nanoseconds now() const override { return now_; }
  void wait_until(std::chrono::nanoseconds t) override { now_ = std::max(now_, t); }
  void advance(std::chrono::nanoseconds d) { now_ += d; }

 private:
  std::chrono::nanoseconds now_{0};
};

}  // namespace qm
