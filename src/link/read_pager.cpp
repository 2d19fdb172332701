// SPDX-License-Identifier: GPL-2.0-or-later
// getepr (F3) and getepr1 (F9): reading and verifying the pager in the cradle.
#include <algorithm>
#include <string>

#include "bus/rows.h"
#include "link/agent_check.h"
#include "link/pager_link.h"
#include "link/port_session.h"
#include "link/read_back_result.h"
#include "link/transfer_outcome.h"
#include "ui/message_area.h"
#include "ui/message_rows.h"
#include "ui/result_box.h"

namespace qm {

namespace {
constexpr uint8_t kLeftTriangle = 0x11;
}  // namespace

void getepr(Station& st) {
  Platform& pf = st.pf;
  TransferHold hold(pf);
  show_password_check_message(pf);
  int k2 = 70;
  st.Lpt_addr = pf.lpt;

  // Read aside, so that a port failing halfway leaves old_16 as it was.
  ReadBack got = st.old_16;
  bool read = with_port(st, LinkOperation::read,
                        [&](Bus& bus) { pager_read(bus, got, progress_marks(pf, k2, -1, kLeftTriangle)); });
  if (!read) return;
  st.old_16 = got;

  if (pager_accepted(st.old_16, agent_code(st.old_13))) {
    std::copy_n(st.old_16.begin(), kImageBytes, st.block.begin());
    st.flag1 = Notice::pager_read;  // the next redraw announces it
    return report_outcome(st, LinkOperation::read, LinkResult::complete);
  }
  report_outcome(st, LinkOperation::read, refusal(st.old_16));
  refuse_pager(pf, st.old_16);
}

void getepr1(Station& st) {
  Platform& pf = st.pf;
  TransferHold hold(pf);
  const std::string rule(48, '-');
  pf.textattr(colour::kNotice);
  message_line(pf, 18, "");
  message_line(pf, 19, rule, 17);
  message_line(pf, 20, "|  Get  data of pager now , Waiting a  moument ! |", 16);
  message_line(pf, 21, rule, 17);
  message_line(pf, 22, "");
  pf.gotoxy(71, 20);
  // No copy of the port list here: verify uses the one made last.

  ReadBack got = st.old_16;
  if (!with_port(st, LinkOperation::verify, [&](Bus& bus) { pager_read(bus, got); })) return;
  st.old_16 = got;

  if (show_read_back(st, LinkOperation::verify,
                     {result_box::kVerifyError, "Verify  data is error    !", result_box::kVerifyRight,
                      "Verify  data is right !"}))
    pf.delay(1000);
  pf.getch();
}

}  // namespace qm
