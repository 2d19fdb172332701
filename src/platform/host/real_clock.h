// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <chrono>

#include "platform/clock.h"

namespace qm {

// The machine's monotonic clock. delay() sleeps to just before the deadline
// and spins the rest, so a wait is never shorter than asked and only a few
// microseconds longer. The spin margin follows how late the kernel's
// wake-ups are (their mean and spread), so it stays small and the CPU
// mostly idle; a rare wake-up far later than that only lengthens its own
// wait.
class RealClock : public Clock {
 public:
  RealClock();
  void delay(unsigned ms) override;
  std::chrono::nanoseconds now() const override;
  void wait_until(std::chrono::nanoseconds t) override;

  // The current spin margin (for benchmarks).
  std::chrono::nanoseconds margin() const { return margin_; }

 private:
  void learn(std::chrono::nanoseconds late);

  std::chrono::nanoseconds margin_;
  std::chrono::nanoseconds mean_late_;
  std::chrono::nanoseconds spread_;
};

// CPU time this process has used, user and system (for benchmarks).
std::chrono::nanoseconds process_cpu_time();

}  // namespace qm
