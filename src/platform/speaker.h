// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <chrono>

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

}  // namespace qm
