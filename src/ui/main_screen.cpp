#include "ui/main_screen.h"

#include <string>

#include "image/fields.h"
#include "ui/attributes.h"
#include "ui/get.h"
#include "ui/message_area.h"
#include "ui/screen_layout.h"
#include "ui/value_texts.h"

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

std::string_view switch_text(int flag) { return flag == 0 ? "ON" : "OFF"; }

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
void repeated_letter(Platform& pf, std::string_view letter) {
  pf.plain_write(letter);
  pf.cputs(std::string(3, letter[0]));
}

void draw_capcode(Station& st, int n, bool& trad) {
  Platform& pf = st.pf;
  Bytes img = st.image();
  pf.textattr(colour::kLabel);
  console_at(pf, capcode_label_column(n), capcode_row(n), "Capcode #" + std::to_string(n) + " - ");
  plain_at(pf, capcode_column(n, CapcodeField::entry), capcode_row(n), std::to_string(capcode(img, n)));
  plain_at(pf, capcode_column(n, CapcodeField::enable), capcode_row(n), capcode_enable(img, n) ? "ON" : "OFF");
  // Decided once, before the first display code is visited.
  if (n == 1) trad = trad_ideographs(img);

  pf.gotoxy(capcode_column(n, CapcodeField::display), capcode_row(n));
  for (int s = 1; s <= slot_count(n); ++s) {
    BitField slot = display_slot(n, s);
    std::string_view letter = display_char(get(img, slot));
    if (slot_count(n) == 1)
      repeated_letter(pf, letter);
    else
      pf.plain_write(letter);
    normalise_display_code(img, slot, trad);
  }

  pf.gotoxy(capcode_column(n, CapcodeField::type), capcode_row(n));
  for (int s = 1; s <= slot_count(n); ++s) {
    std::string_view letter = type_char(get(img, type_slot(n, s)));
    if (slot_count(n) == 1)
      repeated_letter(pf, letter);
    else
      pf.plain_write(letter);
  }
}

struct OptionLine {
  std::string_view label;
  std::string (*value)(ConstBytes);
};

template <std::string_view (*Text)(ConstBytes)>
std::string as_string(ConstBytes img) {
  return std::string(Text(img));
}

// Rows 7..11, left half then right half.
constexpr OptionLine kOptionLines[5][2] = {
    {{"Out Of Service Area    - ", as_string<out_of_service_text>},
     {"Pocsag Signal Rate      - ", as_string<signal_rate_text>}},
    {{"Mail Alert             - ", as_string<mail_alert_text>},
     {"Power Up Logo           - ", as_string<power_up_logo_text>}},
    {{"Pager Manual Write     - ", as_string<manual_write_text>},
     {"Sequential Lockout      - ", as_string<seq_lockout_text>}},
    {{"Pocsag Signal Polarity - ", as_string<polarity_text>}, {"Reminder Alert          - ", as_string<reminder_text>}},
    {{"Pass Word1             - ", agent_and_password_text},
     {"Date Display Format     - ", as_string<date_format_text>}},
};

void draw_options(Station& st) {
  Platform& pf = st.pf;
  ConstBytes img = st.image();
  for (int r = 0; r < 5; ++r) {
    for (int half = 0; half < 2; ++half) {
      const OptionLine& line = kOptionLines[r][half];
      pf.textattr(colour::kLabel);
      console_at(pf, half == 0 ? 3 : 42, 7 + r, line.label);
      pf.plain_write(line.value(img));
    }
  }
  if (chinese_logo(img)) plain_at(pf, 57, 8, "[CHINESE]");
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
  bool pager_read = st.flag1 == 1;
  st.flag1 = 0;  // shown once, even if the key wait below never ends
  pf.textattr(colour::kNotice);
  constexpr int kNoticeColumn = kMessageColumn + 16;
  message_line(pf, 18, pager_read ? "Read data is complete   !" : "Read from file is complete  !", kNoticeColumn);
  message_line(pf, 19, "");
  message_line(pf, 20, "Press any  key  to continue ...", kNoticeColumn);
  message_line(pf, 21, "");
  message_line(pf, 22, "");
  if (pager_read) pf.plain_char(7);
  pf.delay(1500);
  pf.getch();
}

}  // namespace

void disp_menu(Station& st) {
  Platform& pf = st.pf;
  draw_heading(st);
  bool trad = false;
  for (int n = 1; n <= kCapcodes; ++n) draw_capcode(st, n, trad);
  draw_options(st);
  pf.textattr(colour::kLabel);
  if (auto name = char_table_name(st.image()); !name.empty()) plain_at(pf, 53, 1, name);
  draw_legend_and_frames(pf);
  if (st.flag1 == 1 || st.flag1 == 2) show_notice(st);
}

}  // namespace qm
