// SPDX-License-Identifier: GPL-2.0-or-later
#include "robustness/flaky_port.h"

namespace qm::test {

// Forwards writes to the pager until die_after of them have passed; with 3, the fourth is dropped
// and fault() reports a missing device until claim() starts the count again.
std::optional<PortError> FlakyPort::claim() {
  writes_ = 0;
  dead_ = false;
  return pager_.claim();
}

void FlakyPort::write_data(uint8_t value) {
  if (!dead_ && die_after && writes_ >= *die_after) {
    dead_ = true;
    if (on_death) on_death();
  }
  if (dead_) return;
  ++writes_;
  pager_.write_data(value);
  if (after_write) after_write();
}

std::optional<PortError> FlakyPort::fault() const {
  if (dead_) return PortError{pager_.device(), "no such device"};
  return pager_.fault();
}

}  // namespace qm::test
