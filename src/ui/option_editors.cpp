#include "ui/option_editors.h"

#include <vector>

#include "image/fields.h"
#include "ui/get.h"

namespace qm {

namespace {

// A stepper sets its field to next[present value].
struct Stepper {
  int item;
  BitField field;
  std::vector<uint8_t> next;
};

const Stepper* stepper(int item) {
  static const Stepper kSteppers[] = {
      {26, field::signal_rate, {2, 0, 3, 0}},  // 512, 1200, 2400; 1024 is not offered
      {27, field::mail_alert, {1, 0}},
      // Each step moves towards ZENTRA (13) and DISABLE (15), which then alternate.
      {28, field::power_up_logo, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 15, 13}},
      {29, field::manual_write_off, {1, 0}},
      {31, field::signal_polarity, {1, 0}},
      {32, field::reminder_alert, {1, 2, 3, 0}},
      {34, field::date_format, {1, 0}},
  };
  for (const Stepper& s : kSteppers)
    if (s.item == item) return &s;
  return nullptr;
}

// An alert with a period: disabled, then each period in turn, then disabled.
void step_timed(Bytes img, BitField on, BitField period) {
  if (!get(img, on)) {
    set(img, on, 1);
    set(img, period, 0);
  } else if (get(img, period) < 3) {
    set(img, period, get(img, period) + 1);
  } else {
    set(img, on, 0);
  }
}

void enter_pager_password(Station& st) {
  Platform& pf = st.pf;
  pf.gotoxy(30, 11);
  pf.cputs("    ");
  pf.gotoxy(30, 11);
  set_pager_password(st.image(), static_cast<uint16_t>(get_keyh(pf, 4)));
}

}  // namespace

void edit_option_item(Station& st, int item) {
  Bytes img = st.image();
  if (const Stepper* s = stepper(item)) {
    set(img, s->field, s->next[get(img, s->field)]);
    return;
  }
  switch (item) {
    case 25: step_timed(img, field::out_of_service_on, field::out_of_service_time); break;
    case 30: step_timed(img, field::seq_lockout_on, field::seq_lockout_time); break;
    case 33: enter_pager_password(st); break;
    default: break;
  }
}

}  // namespace qm
