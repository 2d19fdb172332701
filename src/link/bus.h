// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The pager's two-wire bus, bit-banged through the printer port's data and
// status registers; which bit carries which line is platform/cradle_cable.h.

#include <cstdint>

#include "image/pager_registers.h"
#include "platform/platform.h"
#include "platform/printer_port.h"

namespace qm {

struct Bus {
  PrinterPort& port;
  Platform& pf;  // its delay paces every write
};

void startw(Bus& bus);  // start condition, then address 0x4E
void startr(Bus& bus);  // start condition, then address 0x4F
void stop(Bus& bus);
// Sends o_data, most significant bit first, and a ninth clock with the data
// line held low; the pager's acknowledge is not looked at.
void W_byte(Bus& bus, uint8_t o_data);
// Clocks in one byte as fast as the port allows; no ninth clock.
uint8_t R_byte(Bus& bus);

// A pager cut off mid-transfer (the port went away) can be left holding the
// data line low, and would then miss the next start condition and take the
// bytes after it for row data. Releases the line and clocks the pager, at
// most nine times, until it lets go. On a free line it writes nothing.
void free_bus(Bus& bus);

}  // namespace qm
