// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/help_texts.h"

#include <string_view>

#include "image/fields.h"
#include "ui/toolkit/attributes.h"
#include "ui/menu_items.h"
#include "ui/toolkit/message_area.h"

namespace qm {

namespace {

// Turns a menu item's help template into the five rows of the message area and writes them. The
// capcode items share templates, so their placeholders are filled in from the item's capcode
// before the rows are drawn.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement is never scanned again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

HelpText help_text(int item) {
  static constexpr std::string_view kOrdinals[kCapcodes] = {"1st", "2nd", "3rd", "4th", "5th", "6th"};
  const MenuItem& it = menu_item(item);
  HelpText out;
  for (size_t r = 0; r < out.size(); ++r) {
    out[r].text = it.help.rows[r];
    if (it.capcode != 0) {
      // Capcodes count from 1 and the array from 0: capcode 2 takes index 1, "2nd".
      replace_all(out[r].text, "{ord}", kOrdinals[it.capcode - 1]);
      replace_all(out[r].text, "{n}", std::to_string(it.capcode));
    }
  }
  out.back().plain = it.help.plain_last;
  return out;
}

void show_help(Platform& pf, int item) {
  pf.textattr(colour::kNotice);
  HelpText help = help_text(item);
  for (size_t r = 0; r < help.size(); ++r) {
    int row = 18 + static_cast<int>(r);
    if (help[r].plain) {
      pf.gotoxy(kMessageColumn, row);
      pf.plain_write(help[r].text);
    } else {
      message_line(pf, row, help[r].text);
    }
  }
}

}  // namespace qm
