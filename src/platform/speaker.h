// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <chrono>
#include <vector>

#include "platform/clock.h"

namespace qm {

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void sound(unsigned hz) = 0;
  virtual void nosound() = 0;
};

struct Tone {
  std::chrono::nanoseconds at;
  unsigned hz;  // 0: the speaker was switched off
  bool operator==(const Tone&) const = default;
};

// Remembers every switch of the speaker with the time it happened.
class RecordingSpeaker : public Speaker {
 public:
  explicit RecordingSpeaker(const Clock& clock) : clock_(clock) {}
  void sound(unsigned hz) override { events_.push_back({clock_.now(), hz}); }
  void nosound() override { events_.push_back({clock_.now(), 0}); }
  const std::vector<Tone>& events() const { return events_; }
  void clear() { events_.clear(); }

 private:
  const Clock& clock_;
  std::vector<Tone> events_;
};

}  // namespace qm
