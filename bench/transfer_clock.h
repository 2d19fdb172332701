// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The clock and the speaker of a transfer benchmark: the bus waits (1 ms)
// and row pauses (10 ms) are made on the real clock and summed; the result
// messages' own pauses (1000 and 1500 ms) are not the transfer's and are
// left out. A device model waiting for its own time waits on the real clock.

#include <chrono>

#include "platform/clock.h"
#include "platform/speaker.h"

namespace qm::bench {

class TransferClock : public Clock {
 public:
  explicit TransferClock(Clock& real) : real_(real) {}
  void delay(unsigned ms) override {
    if (ms > 10) return;
    waits_ms += ms;
    real_.delay(ms);
  }
  std::chrono::nanoseconds now() const override { return real_.now(); }
  void wait_until(std::chrono::nanoseconds t) override { real_.wait_until(t); }
  unsigned long waits_ms = 0;

 private:
  Clock& real_;
};

class Silent : public Speaker {
 public:
  void sound(unsigned) override {}
  void nosound() override {}
};

}  // namespace qm::bench
