// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// How a pager operation ends: what would end the process waits until the
// station's observer has been told the result.

#include "platform/platform.h"
#include "station/link_observer.h"
#include "station/station.h"

namespace qm {

// Holds back what would end the process from the start of an operation
// until its record is written (or the operation ends, on any path).
class TransferHold {
 public:
  explicit TransferHold(Platform& pf) : pf_(pf) { pf_.hold_terminating_signals(); }
  ~TransferHold() { pf_.release_terminating_signals(); }
  TransferHold(const TransferHold&) = delete;
  TransferHold& operator=(const TransferHold&) = delete;

 private:
  Platform& pf_;
};

// Tells the station's observer, when it has one, then lets a signal that
// waited during the transfer end the process: the record is on disk.
inline void report_outcome(const Station& st, LinkOperation op, LinkResult result) {
  if (st.link_observer) st.link_observer->link_done(st, op, result);
  st.pf.release_terminating_signals();
}

}  // namespace qm
