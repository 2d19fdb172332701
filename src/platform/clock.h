// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <chrono>

namespace qm {

class Clock {
 public:
  virtual ~Clock() = default;
  // Returns after at least ms milliseconds.
  virtual void delay(unsigned ms) = 0;
  // Monotonic time since an arbitrary start.
  virtual std::chrono::nanoseconds now() const = 0;
  // Returns once now() has reached t (for a model of a device that answers
  // at a time of its own).
  virtual void wait_until(std::chrono::nanoseconds t) {
    while (now() < t) delay(1);
  }
};

}  // namespace qm
