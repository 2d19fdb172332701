// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The configuration block: 8 image rows of 8 bytes, of which bytes 0..5 are
// the pager's memory, then the file tail that only files carry.

#include <array>
#include <cstdint>
#include <span>

namespace qm {

inline constexpr int kImageRows = 8;
inline constexpr int kRowBytes = 8;
inline constexpr int kPagerRowBytes = 6;
inline constexpr int kImageBytes = 64;
inline constexpr int kBlockBytes = 128;

// old_12 (96 bytes) and old_28 (48 bytes) back to back.
using WorkingBlock = std::array<uint8_t, 144>;
using ReadBack = std::array<uint8_t, 144>;

// The start-up content of old_12 and old_28: default image and file tail.
WorkingBlock default_block();

// True for the image bytes that a pager holds (bytes 0..5 of each row).
constexpr bool in_pager_part(int byte) { return byte < kImageBytes && byte % kRowBytes < kPagerRowBytes; }

// What a pager holds: its 8 rows of 6 bytes, in the pager's order.
inline constexpr int kPagerBytes = kImageRows * kPagerRowBytes;
using PagerPart = std::array<uint8_t, kPagerBytes>;

// The pager part of an image (at least its 64 bytes), as a pager holds it.
PagerPart pager_part(std::span<const uint8_t> image);

}  // namespace qm
