// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The programming cradle's cable as data, one {value, port, inverted} entry
// per bus line in the manner of Linux's i2c-parport adapters. The bus drives
// its lines through it; the simulated pager and the bus trace read the same
// lines back through it, so the wiring is written down once.

#include <cstdint>

namespace qm::cable {

// A printer port's data and status registers; a USB bit-bang adapter's pins,
// written and sampled as one byte.
enum class Register { data, status, pins };
enum class Level : bool { low, high };

struct Line {
  uint8_t value;  // the line's bit in its register
  Register port;
  bool inverted;  // a set bit is a low line
};

// The cable inverts all three lines.
inline constexpr Line kClock{0x01, Register::data, true};    // D0
inline constexpr Line kDataOut{0x02, Register::data, true};  // D1: the station pulls the data line low or lets it go
inline constexpr Line kDataIn{0x08, Register::status, true};  // status bit 3: the data line as it is

// D2..D4 are set in every value the station writes.
inline constexpr uint8_t kFixedBits = 0x1C;
// D5..D7 are set only while the station clocks a byte in (0xFC, 0xFD) and
// clear in every start, stop and byte-write value. No bus line hangs on
// them; they mark the read phase, the one stretch of a transfer that runs
// without the 1 ms wait after each write.
inline constexpr uint8_t kReadModeBits = 0xE0;

constexpr Level level(Line line, uint8_t reg) {
  bool set = (reg & line.value) != 0;
  return set != line.inverted ? Level::high : Level::low;
}

// reg with line's bit chosen so that the line stands at l.
constexpr uint8_t drive(Line line, Level l, uint8_t reg) {
  bool set = (l == Level::high) != line.inverted;
  return static_cast<uint8_t>(set ? reg | line.value : reg & ~line.value);
}

// A data-register value of a start, stop or byte-write step.
constexpr uint8_t write_value(Level clock, Level data) {
  return drive(kDataOut, data, drive(kClock, clock, kFixedBits));
}

// A data-register value of a byte read: the data line is left to the pager.
constexpr uint8_t read_value(Level clock) {
  return drive(kDataOut, Level::high, drive(kClock, clock, kFixedBits | kReadModeBits));
}

constexpr bool in_read_mode(uint8_t data_register) { return (data_register & kReadModeBits) != 0; }

// Where a kind of port carries the cable's lines: one row per kind. The bus
// speaks in the printer port's row; a port of another kind moves each line
// to its own pins.
struct Wiring {
  Line clock, data_out, data_in;
  uint8_t fixed_bits;      // the bits that are set in every value (D2..D4)
  uint8_t read_mode_bits;  // the bits that mark the read phase (D5..D7)
};

inline constexpr Wiring kPrinterPortWiring{kClock, kDataOut, kDataIn, kFixedBits, kReadModeBits};
// A USB bit-bang adapter (FT232R, FT232H ADBUS0..4) with a DB25 socket for
// the cradle's cable: its pins carry the DB25 pins' levels. D0 (TXD) drives
// pin 2 (D0, clock), D1 (RXD) pin 3 (D1, data out), D2 (RTS) pins 4-6
// (D2-D4), D4 (DTR) pins 7-9 (D5-D7); D3 (CTS) reads pin 15 (status bit 3).
inline constexpr Wiring kUsbAdapterWiring{
    {0x01, Register::pins, true}, {0x02, Register::pins, true}, {0x08, Register::pins, true}, 0x04, 0x10};
// The adapter's pins the station drives; D3 is an input.
inline constexpr uint8_t kUsbAdapterOutputs = 0x17;

// The value v of row `from`'s pins as the pins of row `to` carry it.
constexpr uint8_t rewired(uint8_t v, const Wiring& from, const Wiring& to) {
  uint8_t out = drive(to.clock, level(from.clock, v), 0);
  out = drive(to.data_out, level(from.data_out, v), out);
  if ((v & from.fixed_bits) == from.fixed_bits) out |= to.fixed_bits;
  if ((v & from.read_mode_bits) == from.read_mode_bits) out |= to.read_mode_bits;
  return out;
}

// The data-register value v as the pins of row `to` carry it.
constexpr uint8_t wired(uint8_t v, const Wiring& to) { return rewired(v, kPrinterPortWiring, to); }

// The data-register value that row `from`'s pins stand for.
constexpr uint8_t data_register_of(uint8_t pins, const Wiring& from) {
  return rewired(pins, from, kPrinterPortWiring);
}

// The status register as row `from`'s pins show the data line; the
// adapter has none of the printer port's other status lines.
constexpr uint8_t status_of(uint8_t pins, const Wiring& from) {
  return drive(kPrinterPortWiring.data_in, level(from.data_in, pins), 0);
}

// The one data line read the wrong way would turn every byte around.
static_assert(wired(0x1C, kUsbAdapterWiring) == 0x04 && wired(0xFD, kUsbAdapterWiring) == 0x15);
static_assert(data_register_of(wired(0x1E, kUsbAdapterWiring), kUsbAdapterWiring) == 0x1E);
static_assert(status_of(0x08, kUsbAdapterWiring) == 0x08);

}  // namespace qm::cable
