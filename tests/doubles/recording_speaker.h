// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The speaker of the virtual platform.

#include <vector>

#include "platform/clock.h"
#include "platform/speaker.h"

namespace qm {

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
