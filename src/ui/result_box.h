// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The box in which an operation tells its outcome and waits for a key: the
// headline on row 18, a detail on row 19, the key prompt on row 20, and the
// rows below blank, all console-written from column 9. What differs between
// the outcomes is only where the lines begin and how far they reach, one row
// of the table below each.

#include <cstdint>
#include <string_view>

#include "platform/platform.h"
#include "ui/toolkit/message_area.h"

namespace qm {

inline constexpr int kHeadlineRow = 18;
inline constexpr int kDetailRow = 19;
inline constexpr int kPromptRow = 20;

struct ResultBox {
  int headline_column = kResultColumn;
  int headline_width = kMessageWidth;  // of its line from column 9
  int detail_column = kMessageColumn;
  int last_row = 22;  // the last row blanked under the prompt
};

namespace result_box {
// A failed run's headline line is one narrower than a good one's.
inline constexpr ResultBox kProgramFailure{.headline_width = 61};
inline constexpr ResultBox kProgramComplete{};
// A verify leaves row 22 as it was.
inline constexpr ResultBox kVerifyError{.headline_width = 61, .last_row = 21};
inline constexpr ResultBox kVerifyRight{.last_row = 21};
// What the next redraw says of an accepted read or load.
inline constexpr ResultBox kNotice{};
inline constexpr ResultBox kSave{.headline_column = 28, .headline_width = 58, .detail_column = 28};
// A capcode out of range, the range under it; row 22 keeps the help text.
inline constexpr ResultBox kInputError{.detail_column = 12, .last_row = 21};
}  // namespace result_box

// Draws the box in attr; a detail too long for its row is cut at the row's
// end. Beeps, pauses and the key wait are the caller's.
void show_result(Platform& pf, const ResultBox& box, uint8_t attr, std::string_view headline,
                 std::string_view detail = "");

}  // namespace qm
