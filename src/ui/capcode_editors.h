// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The capcode items' editors, ENTER in their item wait: four for each
// capcode, which they take from the item.

#include <cstdint>

#include "station/station.h"
#include "ui/menu_items.h"

namespace qm {

// Letter pickers: read until a valid letter, echo it in upper case and
// return its code, which cou1 keeps as well.
uint8_t swi(Station& st);  // display mode: A 0x22, I 0xCC, N 0x00, P 0x11
uint8_t swp(Station& st);  // message type: P 0x00, M 0xFF

void enter_capcode(Station& st, const MenuItem& item);
void toggle_enable(Station& st, const MenuItem& item);
void enter_display_modes(Station& st, const MenuItem& item);
void enter_message_types(Station& st, const MenuItem& item);

}  // namespace qm
