// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The one conversation with the pager in the cradle, for the station and
// every command: the claim, the recovery clocks, the rows, the read-back,
// settle, the fault and the release, ending in one outcome. The caller only
// decides what the outcome means to it.

#include <cstdint>
#include <functional>
#include <optional>

#include "bus/bus.h"
#include "image/block.h"
#include "platform/cradle_port.h"
#include "platform/platform.h"
#include "station/link_observer.h"
#include "station/station.h"

namespace qm {

// Holds the port claimed for the scope's length; released on every path.
class PortClaim {
 public:
  explicit PortClaim(CradlePort& port);
  ~PortClaim();
  PortClaim(const PortClaim&) = delete;
  PortClaim& operator=(const PortClaim&) = delete;
  // Why the claim was refused; nothing is claimed then.
  const std::optional<PortError>& refused() const { return refused_; }

 private:
  CradlePort& port_;
  std::optional<PortError> refused_;
};

// What an exchange over a claimed port came to.
struct PortExchange {
  std::optional<PortError> trouble;  // the claim refused, or the port's fault
  bool claim_refused = false;
  bool line_free = false;  // the recovery clocks let the data line go
};

// Whether the steps run on a data line still held low after the recovery
// clocks. The presence probe looks anyway: a held line reads as a pager,
// whose programming then tells the port's trouble.
enum class OnHeldLine { skip, go_on };

// Claims the port, frees the data line, runs steps, settles and releases.
// A line still held low is trouble of its own only where the steps skip it.
PortExchange exchange_on_port(CradlePort& port, Platform& host, OnHeldLine held,
                              const std::function<void(Bus&)>& steps);

// The transaction's rows as they go, for progress shown or told; each is
// called before its row.
class PagerProgress {
 public:
  virtual ~PagerProgress() = default;
  virtual void writing_row(int /*row*/) {}
  // Every row written and none lost: the read-back comes next.
  virtual void read_back_starts() {}
  virtual void reading_row(int /*row*/) {}
};

struct PagerOutcome {
  // complete, read_back_differs, port_failed or interrupted; a read ends
  // complete, refused or empty_cradle by the agent check.
  LinkResult result = LinkResult::complete;
  ReadBack read_back{};              // what the pager answered; nothing when the port failed
  std::optional<PortError> trouble;  // the port's, when it failed
  bool claim_refused = false;        // the port could not be claimed: nothing was tried
};

// Runs op on the pager in port: a read (agent check against old_13), a
// verify (the pager against the working image) or a programming run (the
// image written, then read back). The read-back lands in st.old_16 unless
// the port failed, which leaves old_16 as it was; an accepted read is copied
// into the working image. st.link_observer is told the programming's start
// and the outcome as soon as it is known, after the release.
PagerOutcome pager_transaction(Station& st, CradlePort& port, LinkOperation op, PagerProgress* progress = nullptr);

// What tells one pager from another: its capcode 1, and the agent code the
// last programming left (a pager fresh from the factory holds a capcode 1
// too).
struct PagerIdentity {
  uint32_t capcode1 = 0;
  uint8_t agent = 0;
};

// Reads only the rows that hold it (the first byte of rows 2, 3 and 4, row
// 7 up to byte 59), as a read reads them: about a quarter of a read.
// Nothing is written, nothing recorded. Nothing when the port failed, the
// data line is held, or no pager answered.
std::optional<PagerIdentity> read_identity(CradlePort& port, Platform& host);

}  // namespace qm
