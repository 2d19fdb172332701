// SPDX-License-Identifier: GPL-2.0-or-later
#include "control/main_loop.h"

#include "control/login.h"
#include "control/tst_key.h"
#include "image/fields.h"
#include "station/link_observer.h"
#include "ui/toolkit/attributes.h"
#include "ui/toolkit/border.h"
#include "ui/main_screen.h"
#include "ui/trouble_message.h"

namespace qm {

// Logs the agent in once, then repeats a pass that redraws the screen from the Station and handles
// one key, so a key's effect shows on the next pass. Waiting link troubles are reported after the
// drawing, which would otherwise clear them.
void main_pass(Station& st) {
  Platform& pf = st.pf;
  pf.textattr(colour::kScreen);
  pf.clrscr();
  pf.textattr(colour::kScreen);
  disp_menu(st);
  draw_border(pf, 1, 80, 3, 24);
  if (st.link_observer) {
    while (auto trouble = st.link_observer->next_trouble()) report_trouble(pf, *trouble);
    st.link_observer->after_redraw(pf);
  }
  tst_key(st);
}

void run_station(Station& st, const std::filesystem::path& agent_dir) {
  try {
    // Must come first: it fills old_13, from which the agent code is set in the image.
    login(st, agent_dir);
    set(st.image(), field::agent_code, agent_code(st.old_13));
    st.Lpt_addr = st.pf.lpt;
    for (;;) main_pass(st);
  } catch (const KeyboardGone&) {
    // Nobody is left to press a key: end as F10 does.
    st.pf.end_station(1);
  }
}

}  // namespace qm
