// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/capcode_editors.h"

#include <string>

#include "image/fields.h"
#include "ui/toolkit/attributes.h"
#include "ui/toolkit/beeps.h"
#include "ui/toolkit/get.h"
#include "ui/toolkit/message_area.h"
#include "ui/result_box.h"

namespace qm {

namespace {

// Edits one capcode item of the working image: the menu row names the capcode and the field's
// place, the editor reads keys there and writes the result into the image. The letter pickers
// supply the display and type editors with one code per slot, and each slot is stored before the
// next key is read. A capcode is checked first, so a rejected one leaves the image as it was.
constexpr uint32_t kLowestCapcode = 8;
constexpr uint32_t kHighestCapcode = kCapcodeLimit - 1;
constexpr int kCapcodeDigits = 7;
constexpr int kSlotCells = 4;

struct Choice {
  char letter;
  uint8_t code;
};

template <size_t N>
uint8_t pick(Station& st, const Choice (&choices)[N]) {
  for (;;) {
    int c = st.pf.getch();
    for (const Choice& choice : choices) {
      // Adding 'a' - 'A' (32) to the upper-case letter accepts its lower-case form too: 'a' is 97,
      // 'A' is 65.
      if (c == choice.letter || c == choice.letter + ('a' - 'A')) {
        st.pf.plain_char(static_cast<uint8_t>(choice.letter));
        st.cou1 = choice.code;
        return choice.code;
      }
    }
    err_sound(st.pf);
  }
}

// Blanks the item's field in the current attribute and leaves the cursor on it.
void blank_field(Platform& pf, const MenuItem& item, int width) {
  pf.gotoxy(item.place.x, item.place.y);
  pf.cputs(std::string(static_cast<size_t>(width), ' '));
  pf.gotoxy(item.place.x, item.place.y);
}

void range_error(Station& st, int n) {
  Platform& pf = st.pf;
  err_sound(pf);
  show_result(pf, result_box::kInputError, colour::kNotice, "Input data error !",
              n == 6 ? "address must be between 0000008 to 2097143" : "address must be between 0000008 to 2097151");
  pf.getch();
}

}  // namespace

uint8_t swi(Station& st) {
  static constexpr Choice kModes[] = {{'A', 0x22}, {'I', 0xCC}, {'N', 0x00}, {'P', 0x11}};
  return pick(st, kModes);
}

uint8_t swp(Station& st) {
  static constexpr Choice kTypes[] = {{'P', 0x00}, {'M', 0xFF}};
  return pick(st, kTypes);
}

void enter_capcode(Station& st, const MenuItem& item) {
  Platform& pf = st.pf;
  int n = item.capcode;
  blank_field(pf, item, kCapcodeDigits);
  // In the right-hand fields a Backspace leaves the background colour.
  if (n % 2 == 0) pf.textattr(colour::kScreen);
  // The seventh digit ends the entry without ENTER. ENTER alone gives 0, which is below 8 and so
  // takes the range error.
  uint32_t value = get_keyd(pf, kCapcodeDigits);
  if (value < kLowestCapcode || value > kHighestCapcode) {
    range_error(st, n);
    return;
  }
  set_capcode(st.image(), n, value);
  if (n == 2) st.m1 = 0;  // the capcode 2 steps count from the new value
}

void toggle_enable(Station& st, const MenuItem& item) { toggle_capcode_enable(st.image(), item.capcode); }

void enter_display_modes(Station& st, const MenuItem& item) {
  blank_field(st.pf, item, kSlotCells);
  // Each swi call waits for its own letter and there is no way back, so the loop ends only when
  // all of the capcode's slots are filled.
  for (int s = 1; s <= slot_count(item.capcode); ++s) write_display_slot(st.image(), item.capcode, s, swi(st));
}

void enter_message_types(Station& st, const MenuItem& item) {
  blank_field(st.pf, item, kSlotCells);
  for (int s = 1; s <= slot_count(item.capcode); ++s) write_type_slot(st.image(), item.capcode, s, swp(st));
}

}  // namespace qm
