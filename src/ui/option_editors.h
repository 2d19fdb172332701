// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The option items' editors, ENTER in their item wait: nine steppers, one
// ENTER one step, and the pager password code.

#include "station/station.h"
#include "ui/menu_items.h"

namespace qm {

void step_out_of_service(Station& st, const MenuItem& item);
void step_signal_rate(Station& st, const MenuItem& item);
void step_mail_alert(Station& st, const MenuItem& item);
void step_power_up_logo(Station& st, const MenuItem& item);
void step_manual_write(Station& st, const MenuItem& item);
void step_seq_lockout(Station& st, const MenuItem& item);
void step_polarity(Station& st, const MenuItem& item);
void step_reminder(Station& st, const MenuItem& item);
void enter_pager_password(Station& st, const MenuItem& item);
void step_date_format(Station& st, const MenuItem& item);

}  // namespace qm
