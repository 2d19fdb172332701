// SPDX-License-Identifier: GPL-2.0-or-later
#include "bus/bus.h"

#include "platform/cradle/cradle_cable.h"

namespace qm {

namespace {

using cable::Level;
using cable::read_value;
using cable::write_value;
constexpr Level kHigh = Level::high;
constexpr Level kLow = Level::low;

// The values the station has always written, as the cable makes them.
static_assert(write_value(kHigh, kHigh) == 0x1C);
static_assert(write_value(kHigh, kLow) == 0x1E);
static_assert(write_value(kLow, kLow) == 0x1F);
static_assert(write_value(kLow, kHigh) == 0x1D);
static_assert(read_value(kLow) == 0xFD);
static_assert(read_value(kHigh) == 0xFC);

// Every write of the start, stop and byte-write sequences is followed by 1 ms.
void put(Bus& bus, uint8_t value) {
  bus.port.set_lines(value);
  bus.port.hold(1, bus.pf);
}

void start_with(Bus& bus, uint8_t address) {
  put(bus, write_value(kHigh, kHigh));
  put(bus, write_value(kHigh, kLow));  // data falls while the clock is high: start
  put(bus, write_value(kLow, kLow));
  W_byte(bus, address);
  bus.port.hold(1, bus.pf);
}

}  // namespace

void startw(Bus& bus) { start_with(bus, kPagerWrite); }
void startr(Bus& bus) { start_with(bus, kPagerRead); }

void stop(Bus& bus) {
  put(bus, write_value(kHigh, kLow));
  put(bus, write_value(kHigh, kHigh));  // data rises while the clock is high: stop
}

namespace {

// The data line as op_data sets it, then one clock pulse.
void clock_bit(Bus& bus, uint8_t& op_data) {
  put(bus, op_data);  // the clock is low: only the data line moves
  op_data = cable::drive(cable::kClock, kHigh, op_data);
  put(bus, op_data);
  op_data = cable::drive(cable::kClock, kLow, op_data);
  put(bus, op_data);
}

}  // namespace

void W_byte(Bus& bus, uint8_t o_data) {
  uint8_t op_data = write_value(kLow, kLow);
  for (uint8_t d = 0x80; d != 0; d >>= 1) {
    op_data = cable::drive(cable::kDataOut, (o_data & d) ? kHigh : kLow, op_data);
    clock_bit(bus, op_data);
  }
  // Ninth clock, data held low; the acknowledge is not read.
  op_data = cable::drive(cable::kDataOut, kLow, op_data);
  clock_bit(bus, op_data);
}

namespace {

// The data line now: the one place the bus waits for a sample to decide.
Level data_line(Bus& bus) {
  uint8_t status = 0;
  bus.port.sample(status);
  bus.port.flush(bus.pf);
  return cable::level(cable::kDataIn, status);
}

}  // namespace

bool free_bus(Bus& bus) {
  if (data_line(bus) == kHigh) return true;
  put(bus, write_value(kLow, kHigh));  // data released
  for (int pulse = 0; pulse < 9; ++pulse) {
    if (data_line(bus) == kHigh) return true;
    put(bus, write_value(kHigh, kHigh));
    put(bus, write_value(kLow, kHigh));
  }
  return data_line(bus) == kHigh;
}

void R_byte_into(Bus& bus, uint8_t& into) {
  Bus::PendingRead& read = bus.pending.emplace_back();
  read.into = &into;
  bus.port.set_lines(read_value(kLow));
  for (int k = 0; k < 8; ++k) {
    bus.port.set_lines(read_value(kHigh));
    bus.port.sample(read.status[static_cast<size_t>(k)]);
    bus.port.set_lines(read_value(kLow));
  }
}

void settle(Bus& bus) {
  bus.port.flush(bus.pf);
  for (Bus::PendingRead& read : bus.pending) {
    uint8_t in_data = 0;
    for (uint8_t status : read.status) {
      in_data = static_cast<uint8_t>(in_data << 1);
      if (cable::level(cable::kDataIn, status) == kHigh)
        in_data |= 0x01;
      else
        in_data &= static_cast<uint8_t>(~0x01);
    }
    *read.into = in_data;
  }
  bus.pending.clear();
}

uint8_t R_byte(Bus& bus) {
  uint8_t in_data = 0;
  R_byte_into(bus, in_data);
  settle(bus);
  return in_data;
}

}  // namespace qm
