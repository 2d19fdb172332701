// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/option_editors.h"

#include <span>

#include "image/fields.h"
#include "ui/toolkit/get.h"

namespace qm {

namespace {

// A stepper sets its field to next[present value]; next has a value for
// every value the field can hold.
void step(Station& st, BitField field, std::span<const uint8_t> next) {
  Bytes img = st.image();
  set(img, field, next[get(img, field)]);
}

constexpr uint8_t kFlip[] = {1, 0};
// 512, 1200, 2400; 1024 is not offered.
constexpr uint8_t kRates[] = {2, 0, 3, 0};
// Each step moves towards ZENTRA (13) and DISABLE (15), which then alternate.
constexpr uint8_t kLogos[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 15, 13};
constexpr uint8_t kReminders[] = {1, 2, 3, 0};

// An alert with a period: disabled, then each period in turn, then disabled.
void step_timed(Station& st, BitField on, BitField period) {
  Bytes img = st.image();
  if (!get(img, on)) {
    set(img, on, 1);
    set(img, period, 0);
  } else if (get(img, period) < 3) {
    set(img, period, get(img, period) + 1);
  } else {
    set(img, on, 0);
  }
}

}  // namespace

void step_out_of_service(Station& st, const MenuItem&) {
  step_timed(st, field::out_of_service_on, field::out_of_service_time);
}

void step_signal_rate(Station& st, const MenuItem&) { step(st, field::signal_rate, kRates); }

void step_mail_alert(Station& st, const MenuItem&) { step(st, field::mail_alert, kFlip); }

void step_power_up_logo(Station& st, const MenuItem&) { step(st, field::power_up_logo, kLogos); }

void step_manual_write(Station& st, const MenuItem&) { step(st, field::manual_write_off, kFlip); }

void step_seq_lockout(Station& st, const MenuItem&) { step_timed(st, field::seq_lockout_on, field::seq_lockout_time); }

void step_polarity(Station& st, const MenuItem&) { step(st, field::signal_polarity, kFlip); }

void step_reminder(Station& st, const MenuItem&) { step(st, field::reminder_alert, kReminders); }

void step_date_format(Station& st, const MenuItem&) { step(st, field::date_format, kFlip); }

void enter_pager_password(Station& st, const MenuItem& item) {
  Platform& pf = st.pf;
  // The value shows the agent code's two digits, then the password's four.
  Place digits{item.place.x + 2, item.place.y};
  pf.gotoxy(digits.x, digits.y);
  pf.cputs("    ");
  pf.gotoxy(digits.x, digits.y);
  set_pager_password(st.image(), static_cast<uint16_t>(get_keyh(pf, 4)));
}

}  // namespace qm
