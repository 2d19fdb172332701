// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// This process's id, for files that say which process holds them.

#include <cstdint>

namespace qm {

uint32_t process_id();

}  // namespace qm
