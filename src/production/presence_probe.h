// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Is a pager in the cradle? The first byte of row 0 read as a read reads
// it, with the data line sampled in the acknowledge window of the read
// address 0x4F (the one the cable lets the pager's answer show in).
// Nothing is written to the pager's memory.

#include <optional>

#include "platform/cradle_port.h"
#include "platform/platform.h"

namespace qm {

struct Presence {
  bool pager = false;
  std::optional<PortError> error;  // the port could not be claimed, or failed
};

// Claims the port for the probe and releases it.
Presence probe_pager(CradlePort& port, Platform& host);

}  // namespace qm
