// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <algorithm>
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
