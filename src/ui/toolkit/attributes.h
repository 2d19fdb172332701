// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The colour roles of the station's screens: PC text attributes, foreground
// in bits 0..3, background in bits 4..6, blink in bit 7.

#include <cstdint>

namespace qm::colour {

inline constexpr uint8_t kScreen = 0x1F;     // white on blue: the cleared screen, plain-written values, frames
inline constexpr uint8_t kLabel = 0x1E;      // yellow on blue: item labels and the key legend
inline constexpr uint8_t kTitle = 0x12;      // green on blue: the title line
inline constexpr uint8_t kNotice = 0x0E;     // yellow on black: help texts, progress messages, notices
inline constexpr uint8_t kSuccess = 0x02;    // green on black: a result that went right
inline constexpr uint8_t kFailure = 0x04;    // red on black: a result that went wrong
inline constexpr uint8_t kErrorLine = 0x8E;  // blinking yellow on black: the error line

}  // namespace qm::colour
