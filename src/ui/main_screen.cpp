// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/main_screen.h"

#include <string>

#include "image/fields.h"
#include "ui/toolkit/attributes.h"
#include "ui/toolkit/border.h"
#include "ui/menu_items.h"
#include "ui/toolkit/message_area.h"
#include "ui/result_box.h"
#include "ui/toolkit/screen_layout.h"
#include "ui/values/value_texts.h"

namespace qm {

namespace {

void console_at(Platform& pf, int x, int y, std::string_view text) {
  pf.gotoxy(x, y);
  pf.cputs(text);
}

void plain_at(Platform& pf, int x, int y, std::string_view text) {
  pf.gotoxy(x, y);
  pf.plain_write(text);
}

void plain_char_at(Platform& pf, int x, int y, uint8_t ch) {
  pf.gotoxy(x, y);
  pf.plain_char(ch);
}

std::string_view switch_text(Increase flag) { return flag == Increase::on ? "ON" : "OFF"; }

void draw_heading(Station& st) {
  Platform& pf = st.pf;
  pf.textattr(colour::kTitle);
  console_at(pf, 15, 1, "     QM-360 & QM-350  Pager Programmer ( RUSSIA ) VER1.3B");
  plain_char_at(pf, 6, 1, 30);
  plain_char_at(pf, 3, 2, 17);
  plain_char_at(pf, 6, 2, 31);
  plain_char_at(pf, 9, 2, 16);
  console_at(pf, 34, 2, "============ (2000/01)");
  console_at(pf, 11, 2, "Capcode#1 Increase:");
  pf.plain_write(switch_text(st.flagc));
  console_at(pf, 58, 2, "Capcode#2 Increase:");
  pf.plain_write(switch_text(st.flagm));
}

// Capcodes 4..6 hold one code for all four places: the first letter is
// plain-written, the three repeats console-written in the label colour.
void repeated_letter(Platform& pf, std::string_view letters) {
  pf.plain_write(letters.substr(0, 1));
  pf.cputs(letters.substr(1));
}

// Every item's label and value, in the table's order: capcodes 1..6 on rows
// 4..6, then the option lines left half then right half.
void draw_items(Station& st) {
  Platform& pf = st.pf;
  for (const MenuItem& item : menu_items()) {
    if (!item.label.empty()) {
      pf.textattr(colour::kLabel);
      console_at(pf, label_column(item.place), item.place.y, item.label);
    }
    std::string text = item.value(st.image(), item.capcode);
    pf.gotoxy(item.place.x, item.place.y);
    if (item.repeats)
      repeated_letter(pf, text);
    else
      pf.plain_write(text);
    if (item.tag)
      if (auto tag = item.tag(st.image()); !tag.empty()) plain_at(pf, item.tag_column, item.place.y, tag);
  }
  // 0xC and 0xD both show as I, so normalising after the letters are drawn
  // leaves the screen as normalising slot by slot would.
  normalise_ideographs(st.image());
}

void draw_legend_and_frames(Platform& pf) {
  draw_border(pf, 1, 80, 13, 13);
  pf.textattr(colour::kLabel);
  console_at(pf, 2, 14, "[SPACE bar] : Program Pager  [F4] : Write To File     [F9]  : Verify Pager");
  console_at(pf, 2, 15, "[F3] : Read Pager            [F5] : Read From File    [F10] : Exit Prog   ");
  draw_border(pf, 4, 75, 17, 23);
  draw_border(pf, 1, 80, 16, 16);
  draw_border(pf, 1, 80, 3, 24);
}

void show_notice(Station& st) {
  Platform& pf = st.pf;
  bool pager_read = st.flag1 == Notice::pager_read;
  st.flag1 = Notice::none;  // shown once, even if the key wait below never ends
  show_result(pf, result_box::kNotice, colour::kNotice,
              pager_read ? "Read data is complete   !" : "Read from file is complete  !");
  if (pager_read) pf.plain_char(kBell);
  pf.delay(1500);
  pf.getch();
}

}  // namespace

void disp_menu(Station& st) {
  Platform& pf = st.pf;
  draw_heading(st);
  draw_items(st);
  pf.textattr(colour::kLabel);
  if (auto name = char_table_name(st.image()); !name.empty()) plain_at(pf, 53, 1, name);
  draw_legend_and_frames(pf);
  if (st.flag1 != Notice::none) show_notice(st);
}

}  // namespace qm
