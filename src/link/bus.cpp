#include "link/bus.h"

namespace qm {

namespace {

constexpr uint8_t kClockLow = 0x01;  // D0
constexpr uint8_t kDataLow = 0x02;   // D1
constexpr uint8_t kStatusData = 0x08;

// Every write of the start, stop and byte-write sequences is followed by 1 ms.
void put(Bus& bus, uint8_t value) {
  bus.port.write_data(value);
  bus.pf.delay(1);
}

void start_with(Bus& bus, uint8_t address) {
  put(bus, 0x1C);  // clock and data high
  put(bus, 0x1E);  // data falls while the clock is high: start
  put(bus, 0x1F);
  W_byte(bus, address);
  bus.pf.delay(1);
}

}  // namespace

void startw(Bus& bus) { start_with(bus, kPagerWrite); }
void startr(Bus& bus) { start_with(bus, kPagerRead); }

void stop(Bus& bus) {
  put(bus, 0x1E);  // clock high, data low
  put(bus, 0x1C);  // data rises while the clock is high: stop
}

namespace {

// The data line as op_data sets it, then one clock pulse.
void clock_bit(Bus& bus, uint8_t& op_data) {
  put(bus, op_data);  // the clock is low: only the data line moves
  op_data &= static_cast<uint8_t>(~kClockLow);
  put(bus, op_data);
  op_data |= kClockLow;
  put(bus, op_data);
}

}  // namespace

void W_byte(Bus& bus, uint8_t o_data) {
  uint8_t op_data = 0x1F;
  for (uint8_t d = 0x80; d != 0; d >>= 1) {
    if (o_data & d)
      op_data &= static_cast<uint8_t>(~kDataLow);
    else
      op_data |= kDataLow;
    clock_bit(bus, op_data);
  }
  // Ninth clock, data held low; the acknowledge is not read.
  op_data |= kDataLow;
  clock_bit(bus, op_data);
}

namespace {

// The cable inverts: bit 3 reads 1 while the line is low.
bool data_line_low(Bus& bus) { return (bus.port.read_status() & kStatusData) != 0; }

}  // namespace

void free_bus(Bus& bus) {
  if (!data_line_low(bus)) return;
  put(bus, 0x1D);  // clock low, data released
  for (int pulse = 0; pulse < 9 && data_line_low(bus); ++pulse) {
    put(bus, 0x1C);
    put(bus, 0x1D);
  }
}

uint8_t R_byte(Bus& bus) {
  uint8_t in_data = 0;
  bus.port.write_data(0xFD);  // clock low, data released
  for (int k = 0; k < 8; ++k) {
    in_data = static_cast<uint8_t>(in_data << 1);
    bus.port.write_data(0xFC);
    // The cable inverts: bit 3 reads 0 while the line is high (a 1 bit).
    if ((bus.port.read_status() & kStatusData) == 0)
      in_data |= 0x01;
    else
      in_data &= static_cast<uint8_t>(~0x01);
    bus.port.write_data(0xFD);
  }
  return in_data;
}

}  // namespace qm
