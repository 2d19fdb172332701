// SPDX-License-Identifier: GPL-2.0-or-later
#include "image/register_decoder.h"

#include "image/pager_registers.h"

namespace qm {

// The first byte after a start is the address, and it decides how the rest of the frame is read. A
// byte that is not recognised moves to a state that only the next start() or stop() leaves.
RegisterByte RegisterDecoder::byte(uint8_t value) {
  using Kind = RegisterByte::Kind;
  switch (frame_) {
    case Frame::none:
    case Frame::no_device:
      return {Kind::for_no_device, value};
    case Frame::no_register:
      return {Kind::for_no_register, value};
    case Frame::address:
      if (value == kPagerWrite) {
        frame_ = Frame::register_select;
        return {Kind::write_address, value};
      }
      if (value == kPagerRead) {
        frame_ = Frame::read;
        return {Kind::read_address, value};
      }
      frame_ = Frame::no_device;
      return {Kind::unknown_address, value};
    case Frame::register_select:
      if (value != kModeRegister && value != kRowRegister && value != kDataRegister) {
        frame_ = Frame::no_register;
        return {Kind::unknown_register, value};
      }
      frame_ = Frame::data;
      reg_ = value;
      written_ = 0;
      data_selected_ = value == kDataRegister;
      // Reading restarts at byte 0 only here. A repeated start changes the frame alone, so the
      // register, row and index chosen in a write frame carry over into the read frame.
      if (data_selected_) read_index_ = 0;
      return {Kind::register_select, value, value};
    case Frame::data:
      return data_byte(value);
    case Frame::read: {
      // Built before the index moves on, so it reports the place this byte came from. With no row
      // selected the index stands still.
      RegisterByte read{Kind::row_data_read, value, reg_, read_row(), read_index_};
      if (read.row >= 0) ++read_index_;
      return read;
    }
  }
  return {Kind::for_no_device, value};
}

RegisterByte RegisterDecoder::data_byte(uint8_t value) {
  using Kind = RegisterByte::Kind;
  int index = written_++;
  // The mode and row registers keep their first byte; later ones in the frame change nothing.
  if (reg_ != kDataRegister && index > 0) return {Kind::extra_byte, value, reg_};
  switch (reg_) {
    case kModeRegister:
      mode_ = value;
      return {Kind::mode, value, reg_};
    case kRowRegister:
      // 0x18 selects row 3, while 0x19 and 0x40 give -1, and the data bytes that follow then
      // report no row.
      row_ = row_at(value);
      return {Kind::row_address, value, reg_, row_};
    default:
      return {Kind::row_data_written, value, reg_, row_, index};
  }
}

}  // namespace qm
