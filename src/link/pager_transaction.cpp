// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/pager_transaction.h"

#include <algorithm>
#include <string>

#include "bus/rows.h"
#include "image/fields.h"
#include "link/agent_check.h"
#include "link/port_message.h"
#include "link/transfer_outcome.h"

namespace qm {

PortClaim::PortClaim(CradlePort& port) : port_(port), refused_(port.claim()) {}

PortClaim::~PortClaim() {
  if (!refused_) port_.release();
}

PortExchange exchange_on_port(CradlePort& port, Platform& host, OnHeldLine held,
                              const std::function<void(Bus&)>& steps) {
  PortExchange out;
  PortClaim claim(port);
  if (claim.refused()) {
    out.trouble = claim.refused();
    out.claim_refused = true;
    return out;
  }
  Bus bus{port, host};
  out.line_free = free_bus(bus);
  if (out.line_free || held == OnHeldLine::go_on) {
    steps(bus);
    settle(bus);  // the end of the transaction: every step out, every sample in
  }
  out.trouble = port.fault();
  if (!out.trouble && !out.line_free && held == OnHeldLine::skip)
    out.trouble = PortError{port.device(), std::string(kDataLineHeldLow), 0, PortError::Step::transfer};
  return out;
}

namespace {

LinkResult read_result(Station& st) {
  if (!pager_accepted(st.old_16, agent_code(st.old_13))) return refusal(st.old_16);
  std::copy_n(st.old_16.begin(), kImageBytes, st.block.begin());
  return LinkResult::complete;
}

}  // namespace

PagerOutcome pager_transaction(Station& st, CradlePort& port, LinkOperation op, PagerProgress* progress) {
  PagerProgress quiet;
  PagerProgress& tell = progress ? *progress : quiet;
  // Read back aside, so that a port failing halfway leaves old_16 as it was.
  ReadBack got = st.old_16;
  bool rows_went_out = false;
  PortExchange done = exchange_on_port(port, st.pf, OnHeldLine::skip, [&](Bus& bus) {
    if (op == LinkOperation::program) {
      rows_went_out = true;
      if (st.link_observer) st.link_observer->programming_starts(st);
      pager_write(bus, st.image(), [&](int r) { tell.writing_row(r); });
      if (bus.port.fault()) return;
      tell.read_back_starts();
    }
    pager_read(bus, got, [&](int r) { tell.reading_row(r); });
  });

  PagerOutcome out;
  if (done.trouble) {
    // Rows may have gone out before the port failed: the pager is then
    // half written, as after a kill.
    out.result = rows_went_out ? LinkResult::interrupted : LinkResult::port_failed;
    out.trouble = done.trouble;
    out.claim_refused = done.claim_refused;
  } else {
    st.old_16 = out.read_back = got;
    if (op == LinkOperation::read)
      out.result = read_result(st);
    else
      out.result = pager_part_differences(st.image(), st.old_16) == 0 ? LinkResult::complete
                                                                       : LinkResult::read_back_differs;
  }
  report_outcome(st, op, out.result);
  return out;
}

std::optional<PagerIdentity> read_identity(CradlePort& port, Platform& host) {
  ReadBack got{};
  got.fill(0xFF);
  PortExchange done = exchange_on_port(port, host, OnHeldLine::skip, [&](Bus& bus) {
    // Each row only up to the bytes wanted (59 with 58: both 0xFF is an
    // empty cradle), as the presence probe stops after one byte.
    startw(bus);
    for (int byte : {capcode_hi_byte(1), capcode_mid_byte(1), capcode_lo_byte(1), int{field::agent_code.byte} + 1})
      if (!bus.port.fault()) row_read(bus, got, byte / kRowBytes, byte % kRowBytes + 1);
  });
  if (done.trouble || nothing_in_cradle(got)) return std::nullopt;
  return PagerIdentity{capcode(std::span(got).first<kImageBytes>(), 1), got[field::agent_code.byte]};
}

}  // namespace qm
