// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Characters a terminal sends as themselves, as BIOS key codes.

#include <cstdint>

namespace qm {

// The BIOS key code of a character typed on a US keyboard (printable ASCII,
// the Ctrl combinations, DEL or BS for Backspace), or 0 when no such key
// types it.
uint16_t typed_key(uint32_t ch);

}  // namespace qm
