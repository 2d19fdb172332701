// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The menu grid: the item under the cursor is HEWI1[X1][Y1].

#include <array>
#include <cstdint>

#include "station/station.h"

namespace qm {

inline constexpr int kGridSize = 8;

// Rows 0..2 hold the capcode items, rows 3..7 two option items each.
inline constexpr std::array<std::array<uint8_t, kGridSize>, kGridSize> HEWI1 = {{
    {1, 2, 3, 4, 5, 6, 7, 8},
    {9, 10, 11, 12, 13, 14, 15, 16},
    {17, 18, 19, 20, 21, 22, 23, 24},
    {25, 26, 25, 26, 25, 26, 25, 26},
    {27, 28, 27, 28, 27, 28, 27, 28},
    {29, 30, 29, 30, 29, 30, 29, 30},
    {31, 32, 31, 32, 31, 32, 31, 32},
    {33, 34, 33, 34, 33, 34, 33, 34},
}};

inline int current_item(const Station& st) { return HEWI1[st.X1][st.Y1]; }

}  // namespace qm
