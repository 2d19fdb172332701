// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Where the main screen's labels stand: each line has a left and a right
// half, and a label starts its half.

namespace qm {

struct Place {
  int x;
  int y;
};

inline constexpr int kLeftLabelColumn = 3;
inline constexpr int kRightLabelColumn = 42;

constexpr int label_column(Place value) { return value.x < kRightLabelColumn ? kLeftLabelColumn : kRightLabelColumn; }

}  // namespace qm
