// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/read_back_result.h"

#include "bus/rows.h"
#include "link/transfer_outcome.h"
#include "ui/attributes.h"
#include "ui/beeps.h"
#include "ui/message_area.h"

namespace qm {

bool show_read_back(Station& st, LinkOperation op, const ReadBackTexts& texts) {
  Platform& pf = st.pf;
  // Callers must have stored the new read-back in old_16 first; when with_port fails they return
  // early, so stale bytes are not compared.
  bool same = pager_part_differences(st.image(), st.old_16) == 0;
  // Reported ahead of the sound, the 1.5 s pause and the caller's key wait, so the observer isn't
  // held up by them.
  report_outcome(st, op, same ? LinkResult::complete : LinkResult::read_back_differs);
  if (!same) {
    err_sound(pf);
    show_result(pf, texts.failure_box, colour::kFailure, texts.failure);
    pf.delay(1500);
    return false;
  }
  show_result(pf, texts.success_box, colour::kSuccess, texts.success);
  pf.plain_char(kBell);
  return true;
}

}  // namespace qm
