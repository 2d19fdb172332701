// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The station's --unique: before each SPACE, the registry is read again
// (another station may share the log) and a capcode 1 it has given out is
// not programmed.

#include <functional>
#include <optional>

#include "production/capcode_registry.h"
#include "station/station.h"

namespace qm {

// For Station::refuse_programming; registry must outlive it.
std::function<std::optional<ProgrammingRefusal>(const Station&)> refuse_given_capcode1(CapcodeRegistry& registry);

}  // namespace qm
