// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Where the image's bytes lie in the pager's own memory: the pager holds
// bytes 0..5 of each image row, row r at 6r.

#include <cstddef>

#include "image/block.h"
#include "image/fields.h"

namespace qm::test {

constexpr size_t pager_byte(int image_byte) {
  return static_cast<size_t>(image_byte / kRowBytes * kPagerRowBytes + image_byte % kRowBytes);
}

// The agent code and the byte after it (the power-up logo's byte) in pager memory.
inline constexpr size_t kPagerAgentByte = pager_byte(field::agent_code.byte);

}  // namespace qm::test
