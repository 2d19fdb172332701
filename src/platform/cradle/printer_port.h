// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The two registers of a printer port that the pager cable uses, with the
// claim and release that a shared Linux port needs around each transaction.
// Its steps are register writes and reads made at once, the host clock
// making every hold.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/cradle_port.h"

namespace qm {

class PrinterPort : public CradlePort {
 public:
  virtual void write_data(uint8_t value) = 0;
  virtual uint8_t read_status() = 0;

  void set_lines(uint8_t value) final { write_data(value); }
  void hold(unsigned ms, Platform& host) final;
  void sample(uint8_t& status) final { status = read_status(); }
  void flush(Platform&) final {}
  std::chrono::nanoseconds line_time(std::chrono::nanoseconds host_now) const final { return host_now; }
};

}  // namespace qm
