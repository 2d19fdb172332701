// SPDX-License-Identifier: GPL-2.0-or-later
#include "bus/rows.h"

namespace qm {

namespace {

// Moves the pager's image over the bus one row at a time. Each row is opened by select_row, then
// its bytes go through the data register, and a stop and a pause end it. Bytes read are in the
// caller's buffer for certain only after the settle that closes pager_read.
constexpr unsigned kRowPauseMs = 10;

// Leaves the transfer open at the data register: the caller must go on with the data and end with
// a stop.
void select_row(Bus& bus, uint8_t mode, uint8_t addr) {
  startw(bus);
  W_byte(bus, kModeRegister);
  W_byte(bus, mode);
  startw(bus);  // repeated start, no stop in between
  W_byte(bus, kRowRegister);
  W_byte(bus, addr);
  startw(bus);
  W_byte(bus, kDataRegister);
}

}  // namespace

void row_read(Bus& bus, ReadBack& old_16, int r, int bytes) {
  uint8_t addr = row_address(r);
  select_row(bus, kModeRead, addr);
  for (int i1 = 0; i1 < bytes; ++i1) {
    startr(bus);
    R_byte_into(bus, old_16[static_cast<size_t>(addr + i1)]);
    stop(bus);
  }
  stop(bus);
  bus.port.hold(kRowPauseMs, bus.pf);
}

void row_write(Bus& bus, ConstBytes old_12, int r) {
  uint8_t addr = row_address(r);
  select_row(bus, kModeWrite, addr);
  for (int i1 = 0; i1 < kPagerRowBytes; ++i1) W_byte(bus, old_12[static_cast<size_t>(addr + i1)]);
  stop(bus);
  bus.port.hold(kRowPauseMs, bus.pf);
}

void pager_read(Bus& bus, ReadBack& old_16, const RowHook& before_row) {
  startw(bus);
  // The fault is looked at between rows, so a row already begun runs to its end.
  for (int r = 0; r < kImageRows && !bus.port.fault(); ++r) {
    if (before_row) before_row(r);
    row_read(bus, old_16, r);
  }
  settle(bus);
}

void pager_write(Bus& bus, ConstBytes old_12, const RowHook& before_row) {
  startw(bus);
  for (int r = 0; r < kImageRows && !bus.port.fault(); ++r) {
    if (before_row) before_row(r);
    row_write(bus, old_12, r);
  }
}

int pager_part_differences(ConstBytes a, ConstBytes b) {
  int y1 = 0;
  for (int i = 0; i < kImageBytes; ++i)
    if (in_pager_part(i) && a[static_cast<size_t>(i)] != b[static_cast<size_t>(i)]) ++y1;
  return y1;
}

}  // namespace qm
