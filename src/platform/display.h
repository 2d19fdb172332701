// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/console.h"

namespace qm {

// Shows the console model to a person: a terminal, or a recorder in tests.
class Display {
 public:
  virtual ~Display() = default;
  virtual void render(const Console& console) = 0;
  virtual void bell() = 0;
  // True when the display must be drawn again although the model did not
  // change (the terminal was resized or resumed).
  virtual bool needs_render() const { return false; }
};

}  // namespace qm
