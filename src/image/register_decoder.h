// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The pager's register scheme read off the bytes of the bus: told the
// frames' starts and stops and each byte in turn, it says what the byte
// meant to the pager and keeps the registers the bytes set. It stands on
// whatever assembles the bytes from the lines: the simulated pager, which
// answers them, and the bus trace, which names them.

#include <cstdint>

namespace qm {

// What one byte on the bus meant.
struct RegisterByte {
  enum class Kind {
    write_address,     // 0x4E: register bytes follow
    read_address,      // 0x4F: the pager sends row data
    unknown_address,   // no pager's: the frame's later bytes are for_no_device
    register_select,   // reg is the register now selected
    unknown_register,  // the frame's later bytes are for_no_register
    mode,              // the transfer mode is set to value
    row_address,       // row is the row selected, -1 when value is no row's address
    extra_byte,        // a second byte for reg, which takes one
    row_data_written,  // byte index of row (-1: none selected) written
    row_data_read,     // byte index of row (-1: none selected) read
    for_no_device,     // after an unknown address, or outside a frame
    for_no_register,   // after an unknown register
  };

  Kind kind;
  uint8_t value = 0;
  uint8_t reg = 0;
  int row = -1;
  int index = 0;

  bool operator==(const RegisterByte&) const = default;
};

class RegisterDecoder {
 public:
  // A start or a repeated start: an address byte comes next.
  void start() { frame_ = Frame::address; }
  // Bytes after a stop belong to no frame until the next start.
  void stop() { frame_ = Frame::none; }
  RegisterByte byte(uint8_t value);

  // The next byte is one the pager sends.
  bool pager_sends() const { return frame_ == Frame::read; }
  // Where the next byte the pager sends comes from: byte index of row, row
  // -1 when row data is not selected.
  int read_row() const { return data_selected_ ? row_ : -1; }
  int read_index() const { return read_index_; }
  uint8_t mode() const { return mode_; }

 private:
  enum class Frame { none, address, no_device, register_select, no_register, data, read };

  RegisterByte data_byte(uint8_t value);

  Frame frame_ = Frame::none;
  // The registers last selected and set. A register a frame cannot select
  // leaves the one before selected.
  uint8_t reg_ = 0;
  bool data_selected_ = false;
  uint8_t mode_ = 0;
  int row_ = -1;
  int written_ = 0;     // bytes written since the register was selected
  int read_index_ = 0;  // bytes read from the row since row data was selected
};

}  // namespace qm
