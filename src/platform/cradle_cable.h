// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The programming cradle's cable as data, one {value, port, inverted} entry
// per bus line in the manner of Linux's i2c-parport adapters. The bus drives
// its lines through it; the simulated pager and the bus trace read the same
// lines back through it, so the wiring is written down once.

#include <cstdint>

namespace qm::cable {

enum class Register { data, status };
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

}  // namespace qm::cable
