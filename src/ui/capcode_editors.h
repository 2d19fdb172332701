#pragma once
// The editors behind item codes 1..24: four for each capcode.

#include "image/station.h"

namespace qm {

// Letter pickers: read until a valid letter, echo it in upper case and
// leave the code in cou1.
void swi(Station& st);  // display mode: A 0x22, I 0xCC, N 0x00, P 0x11
void swp(Station& st);  // message type: P 0x00, M 0xFF

// The ENTER branch of capcode item 1..24.
void edit_capcode_item(Station& st, int item);

}  // namespace qm
