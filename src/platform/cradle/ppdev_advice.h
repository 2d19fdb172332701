// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What to do about a printer port that cannot be used, in the terms of
// Linux ppdev: what to load, unload or join.

#include <string>

#include "platform/cradle_port.h"

namespace qm {

// Empty where the error number says nothing ppdev can help with.
std::string ppdev_advice(const PortError& e);

}  // namespace qm
