// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A pager may be read only by the agent whose code it carries, or by anyone
// while it carries none (0).

#include <cstdint>

#include "image/block.h"
#include "station/link_observer.h"

namespace qm {

// Looks at bytes 58 (agent code) and 59 of what was read.
bool pager_accepted(const ReadBack& old_16, uint8_t agent);

// Bytes 58 and 59 both 0xFF mean nothing answered: no pager in the cradle.
bool nothing_in_cradle(const ReadBack& old_16);
inline LinkResult refusal(const ReadBack& old_16) {
  return nothing_in_cradle(old_16) ? LinkResult::empty_cradle : LinkResult::refused;
}

}  // namespace qm
