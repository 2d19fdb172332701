// SPDX-License-Identifier: GPL-2.0-or-later
#include "production/presence_probe.h"

#include "bus/bus.h"
#include "link/pager_transaction.h"
#include "image/pager_registers.h"
#include "platform/cradle/cradle_cable.h"

namespace qm {

namespace {

using cable::Level;

void put(Bus& bus, uint8_t value) {
  bus.port.set_lines(value);
  bus.port.hold(1, bus.pf);
}

void clock_pulse(Bus& bus, uint8_t& lines) {
  put(bus, lines);
  lines = cable::drive(cable::kClock, Level::high, lines);
  put(bus, lines);
  lines = cable::drive(cable::kClock, Level::low, lines);
  put(bus, lines);
}

// Start and 0x4F as startr sends them, the ninth clock aside: before it,
// with the last bit a 1 the station has let the line go, and a pager that
// took the address holds it low.
bool address_acknowledged(Bus& bus) {
  put(bus, cable::write_value(Level::high, Level::high));
  put(bus, cable::write_value(Level::high, Level::low));
  put(bus, cable::write_value(Level::low, Level::low));
  uint8_t lines = cable::write_value(Level::low, Level::low);
  for (uint8_t d = 0x80; d != 0; d >>= 1) {
    lines = cable::drive(cable::kDataOut, (kPagerRead & d) ? Level::high : Level::low, lines);
    clock_pulse(bus, lines);
  }
  uint8_t status = 0;
  bus.port.sample(status);
  bus.port.flush(bus.pf);
  bool ack = cable::level(cable::kDataIn, status) == Level::low;
  lines = cable::drive(cable::kDataOut, Level::low, lines);
  clock_pulse(bus, lines);
  bus.port.hold(1, bus.pf);
  return ack;
}

}  // namespace

Presence probe_pager(CradlePort& port, Platform& host) {
  Presence p;
  PortExchange done = exchange_on_port(port, host, OnHeldLine::go_on, [&](Bus& bus) {
    // Row 0 selected for reading as a read selects it, then its first byte
    // read with the address's acknowledge looked at.
    startw(bus);
    W_byte(bus, kModeRegister);
    W_byte(bus, kModeRead);
    startw(bus);
    W_byte(bus, kRowRegister);
    W_byte(bus, row_address(0));
    startw(bus);
    W_byte(bus, kDataRegister);
    p.pager = address_acknowledged(bus);
    R_byte(bus);
    stop(bus);
    stop(bus);
  });
  p.error = done.trouble;
  if (p.error) p.pager = false;
  return p;
}

}  // namespace qm
