// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The pager's two-wire bus, driven through the cradle's port as steps: set
// the lines, hold them, sample the data line. The port paces the steps;
// which pin carries which line is platform/cradle_cable.h.

#include <array>
#include <cstdint>
#include <deque>

#include "image/pager_registers.h"
#include "platform/cradle_port.h"
#include "platform/platform.h"

namespace qm {

class Bus {
 public:
  Bus(CradlePort& port, Platform& pf) : port(port), pf(pf) {}
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  CradlePort& port;
  Platform& pf;  // the host, for a port that paces with its clock

 private:
  friend void R_byte_into(Bus& bus, uint8_t& into);
  friend void settle(Bus& bus);

  // A byte clocked in whose bits the port has not delivered yet.
  struct PendingRead {
    uint8_t* into;
    std::array<uint8_t, 8> status{};
  };
  std::deque<PendingRead> pending;  // stable references for the port to fill
};

void startw(Bus& bus);  // start condition, then address 0x4E
void startr(Bus& bus);  // start condition, then address 0x4F
void stop(Bus& bus);
// Sends o_data, most significant bit first, and a ninth clock with the data
// line held low; the pager's acknowledge is not looked at.
void W_byte(Bus& bus, uint8_t o_data);
// Clocks in one byte as fast as the port allows; no ninth clock.
uint8_t R_byte(Bus& bus);
// The same, with the byte landing in into by the next settle(): a port that
// streams goes on without waiting for it.
void R_byte_into(Bus& bus, uint8_t& into);
// Every step done, every byte read in place.
void settle(Bus& bus);

// A pager cut off mid-transfer (the port went away) can be left holding the
// data line low, and would then miss the next start condition and take the
// bytes after it for row data. Releases the line and clocks the pager, at
// most nine times, until it lets go. On a free line it writes nothing.
// Whether the line is free then: one still low after the nine clocks is
// held by the cradle or the port, and anything read over it would be zeros.
bool free_bus(Bus& bus);

}  // namespace qm
