// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/port_session.h"

#include "link/port_message.h"
#include "link/transfer_outcome.h"

namespace qm {

namespace {

class Claim {
 public:
  explicit Claim(CradlePort& port) : port_(port), error_(port.claim()) {}
  ~Claim() {
    if (!error_) port_.release();
  }
  Claim(const Claim&) = delete;
  Claim& operator=(const Claim&) = delete;
  const std::optional<PortError>& error() const { return error_; }

 private:
  CradlePort& port_;
  std::optional<PortError> error_;
};

}  // namespace

bool with_port(Station& st, LinkOperation op, const std::function<void(Bus&)>& work) {
  CradlePort* port = st.Lpt_addr[0];
  if (!port) {
    report_outcome(st, op, LinkResult::port_failed);
    report_no_port(st.pf);
    return false;
  }
  std::optional<PortError> failed;
  bool worked = false;
  {
    Claim claim(*port);
    if (claim.error()) {
      PortError e = *claim.error();
      report_outcome(st, op, LinkResult::port_failed);
      report_port_unusable(st.pf, e, port->kind());
      return false;
    }
    Bus bus{*port, st.pf};
    if (free_bus(bus)) {
      worked = true;
      work(bus);
      settle(bus);  // the end of the transaction: every step out, every sample in
      failed = port->fault();
    } else {
      failed = port->fault();
      if (!failed) failed = PortError{port->device(), std::string(kDataLineHeldLow), 0, PortError::Step::transfer};
    }
  }
  if (failed) {
    // Rows may have gone out before the port failed: the pager is then
    // half written, as after a kill, and told so with the port's trouble.
    bool half_written = worked && op == LinkOperation::program;
    report_outcome(st, op, half_written ? LinkResult::interrupted : LinkResult::port_failed);
    report_port_failed(st.pf, *failed, port->kind(), half_written);
    return false;
  }
  return true;
}

}  // namespace qm
