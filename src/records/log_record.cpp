// SPDX-License-Identifier: GPL-2.0-or-later
#include "records/log_record.h"

#include <span>

#include "image/fields.h"
#include "link/capcode_step.h"

namespace qm {

namespace {

std::array<LoggedCapcode, 6> capcodes_in(ConstBytes img) {
  std::array<LoggedCapcode, 6> out{};
  for (int n = 1; n <= kCapcodes; ++n) out[static_cast<size_t>(n - 1)] = {capcode(img, n), capcode_enable(img, n)};
  return out;
}

}  // namespace

LogRecord record_of(const Station& st, LinkOperation op, LinkResult result) {
  LogRecord rec;
  rec.operation = op;
  rec.result = result;
  rec.agent = agent_code(st.old_13);
  ConstBytes read_back = std::span(st.old_16).first<kImageBytes>();
  ConstBytes image = std::span(st.block).first<kImageBytes>();

  // An empty cradle answers 0xFF everywhere, and a failed port nothing:
  // neither is a pager's.
  bool pager_answered = result == LinkResult::complete || result == LinkResult::read_back_differs ||
                        result == LinkResult::refused;
  if (pager_answered) rec.pager_agent = st.old_16[field::agent_code.byte];

  switch (result) {
    case LinkResult::complete:
      // A good programming read back exactly what it sent; the working
      // image has been stepped on since.
      rec.capcodes = capcodes_in(read_back);
      break;
    case LinkResult::read_back_differs:
      rec.capcodes = capcodes_in(op == LinkOperation::program ? image : read_back);
      break;
    case LinkResult::interrupted:
      rec.capcodes = capcodes_in(image);  // what was being written
      break;
    default:
      // A refused pager is another agent's: its capcodes are not ours to keep.
      break;
  }

  // Told before the steps are taken: what they will store.
  if (op == LinkOperation::program && result == LinkResult::complete) {
    if (st.flagc == Increase::on) rec.next_capcode1 = next_capcode1(st);
    if (st.flagm == Increase::on) rec.next_capcode2 = next_capcode2(st);
  }
  return rec;
}

}  // namespace qm
