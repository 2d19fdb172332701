#include "ui/capcode_editors.h"

#include <string>

#include "image/fields.h"
#include "ui/attributes.h"
#include "ui/get.h"
#include "ui/message_area.h"
#include "ui/screen_layout.h"

namespace qm {

namespace {

constexpr uint32_t kLowestCapcode = 8;
constexpr uint32_t kHighestCapcode = kCapcodeLimit - 1;

struct Choice {
  char letter;
  uint8_t code;
};

template <size_t N>
void pick(Station& st, const Choice (&choices)[N]) {
  for (;;) {
    int c = st.pf.getch();
    for (const Choice& choice : choices) {
      if (c == choice.letter || c == choice.letter + ('a' - 'A')) {
        st.pf.plain_char(static_cast<uint8_t>(choice.letter));
        st.cou1 = choice.code;
        return;
      }
    }
    err_sound(st.pf);
  }
}

// Blanks the field in the current attribute and leaves the cursor on it.
void blank_field(Platform& pf, Place at, int width) {
  pf.gotoxy(at.x, at.y);
  pf.cputs(std::string(static_cast<size_t>(width), ' '));
  pf.gotoxy(at.x, at.y);
}

void range_error(Station& st, int n) {
  Platform& pf = st.pf;
  err_sound(pf);
  pf.textattr(colour::kNotice);
  message_line(pf, 18, "                Input data error !");
  message_line(pf, 19, n == 6 ? "   address must be between 0000008 to 2097143"
                              : "   address must be between 0000008 to 2097151");
  message_line(pf, 20, "                Press any  key  to continue ...");
  message_line(pf, 21, "");
  pf.getch();
}

void enter_capcode(Station& st, int n) {
  Platform& pf = st.pf;
  blank_field(pf, capcode_place(n, CapcodeField::entry), 7);
  // In the right-hand fields a Backspace leaves the background colour.
  if (n % 2 == 0) pf.textattr(colour::kScreen);
  uint32_t value = get_keyd(pf, 7);
  if (value < kLowestCapcode || value > kHighestCapcode) {
    range_error(st, n);
    return;
  }
  set_capcode(st.image(), n, value);
  if (n == 2) st.m1 = 0;  // the capcode 2 steps count from the new value
}

void enter_display_modes(Station& st, int n) {
  blank_field(st.pf, capcode_place(n, CapcodeField::display), 4);
  for (int s = 1; s <= slot_count(n); ++s) {
    swi(st);
    write_display_slot(st.image(), n, s, st.cou1);
  }
}

void enter_message_types(Station& st, int n) {
  blank_field(st.pf, capcode_place(n, CapcodeField::type), 4);
  for (int s = 1; s <= slot_count(n); ++s) {
    swp(st);
    write_type_slot(st.image(), n, s, st.cou1);
  }
}

}  // namespace

void swi(Station& st) {
  static constexpr Choice kModes[] = {{'A', 0x22}, {'I', 0xCC}, {'N', 0x00}, {'P', 0x11}};
  pick(st, kModes);
}

void swp(Station& st) {
  static constexpr Choice kTypes[] = {{'P', 0x00}, {'M', 0xFF}};
  pick(st, kTypes);
}

void edit_capcode_item(Station& st, int item) {
  int n = capcode_of_item(item);
  switch (field_of_item(item)) {
    case CapcodeField::entry: enter_capcode(st, n); break;
    case CapcodeField::enable: toggle_capcode_enable(st.image(), n); break;
    case CapcodeField::display: enter_display_modes(st, n); break;
    case CapcodeField::type: enter_message_types(st, n); break;
  }
}

}  // namespace qm
