// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/result_box.h"

namespace qm {

// Draws the box in one attribute, sending the headline, the detail, the key prompt and then blanks
// for rows 21 to box.last_row through message_line.
void show_result(Platform& pf, const ResultBox& box, uint8_t attr, std::string_view headline,
                 std::string_view detail) {
  pf.textattr(attr);
  message_line(pf, kHeadlineRow, headline, box.headline_column, box.headline_width);
  // A detail at column 12 has three characters less than one at column 9.
  size_t room = static_cast<size_t>(kMessageWidth - (box.detail_column - kMessageColumn));
  message_line(pf, kDetailRow, detail.substr(0, room), box.detail_column);
  message_line(pf, kPromptRow, kPressAnyKey, kResultColumn);
  for (int row = kPromptRow + 1; row <= box.last_row; ++row) message_line(pf, row, "");
}

}  // namespace qm
