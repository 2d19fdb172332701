// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// How a pager offers its memory on the two-wire bus: two addresses, three
// registers, two transfer modes, and row r at row address r * 8. The link
// drives it, the simulated pager answers to it and the bus trace reads it.

#include <cstdint>

#include "image/block.h"

namespace qm {

inline constexpr uint8_t kPagerWrite = 0x4E;
inline constexpr uint8_t kPagerRead = 0x4F;

inline constexpr uint8_t kModeRegister = 0x00;
inline constexpr uint8_t kRowRegister = 0x07;
inline constexpr uint8_t kDataRegister = 0x0A;
inline constexpr uint8_t kModeRead = 0x00;
inline constexpr uint8_t kModeWrite = 0x02;

constexpr uint8_t row_address(int r) { return static_cast<uint8_t>(r * kRowBytes); }
// The row at that address, or -1 when it is no row's.
constexpr int row_at(uint8_t address) {
  return address % kRowBytes == 0 && address < kImageRows * kRowBytes ? address / kRowBytes : -1;
}

}  // namespace qm
