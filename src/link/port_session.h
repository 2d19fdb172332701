// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// One bus transaction on the station's first printer port.

#include <functional>

#include "bus/bus.h"
#include "station/link_observer.h"
#include "station/station.h"

namespace qm {

// Claims Lpt_addr[0], runs work on it and releases it on every path. When
// the port is missing, cannot be claimed, or fails during the work, the
// agent is told in the message area and the result is false: whatever the
// work gathered came from a dead line and must not be used. Op's outcome
// (port failed) is reported before the message waits for its key.
bool with_port(Station& st, LinkOperation op, const std::function<void(Bus&)>& work);

}  // namespace qm
