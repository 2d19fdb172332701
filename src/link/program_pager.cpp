// SPDX-License-Identifier: GPL-2.0-or-later
// outepr (SPACE): programming the pager in the cradle and checking it.
#include <algorithm>

#include "bus/rows.h"
#include "link/capcode_step.h"
#include "link/pager_link.h"
#include "link/port_session.h"
#include "link/read_back_result.h"
#include "link/transfer_outcome.h"
#include "ui/message_area.h"
#include "ui/message_rows.h"
#include "ui/result_box.h"

namespace qm {

namespace {
constexpr uint8_t kHalfBlock = 0xDD;
constexpr uint8_t kFullBlock = 0xDB;
}  // namespace

void outepr(Station& st) {
  Platform& pf = st.pf;
  TransferHold hold(pf);
  // Whatever pager sits in the cradle is overwritten: the agent code check
  // belongs to the read, and a pager this station wrote can always be redone.
  progress_message(pf, {"Transfer data to pager now , Waiting a moument !", 11});
  int k2 = 61;
  st.Lpt_addr = pf.lpt;

  // Read back aside, so that a port failing halfway leaves old_16 as it was.
  ReadBack got = st.old_16;
  bool done = with_port(st, LinkOperation::program, [&](Bus& bus) {
    if (st.link_observer) st.link_observer->programming_starts(st);
    pager_write(bus, st.image(), progress_marks(pf, k2, +1, kHalfBlock));
    if (bus.port.fault()) return;
    pf.gotoxy(62, 20);
    pf.plain_write("        ");
    pf.textattr(colour::kNotice);
    pf.gotoxy(9, 20);
    pf.cputs(padded_line("   Verify  data to pager now , Waiting a moument !", 9, 50));
    ++k2;
    pager_read(bus, got, progress_marks(pf, k2, -1, kFullBlock));
  });
  if (!done) return;
  st.old_16 = got;

  if (!show_read_back(st, LinkOperation::program,
                      {result_box::kProgramFailure, "Program data is failure  !", result_box::kProgramComplete,
                       "Program data is complete  !"})) {
    pf.getch();
    return;
  }
  pf.delay(1500);
  pf.getch();
  if (st.flagc == Increase::on) advance_capcode1(st);
  if (st.flagm == Increase::on) advance_capcode2(st);
}

}  // namespace qm
