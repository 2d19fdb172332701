// SPDX-License-Identifier: GPL-2.0-or-later
// The station's --unique: each SPACE reserves its capcode 1 in the registry
// before the first row goes out (another station or desk may share it),
// and a capcode 1 taken is not programmed. The run's end settles the
// reservation: given once the read-back matched (the log has its record
// by then), held where the pager may hold it, free again where nothing
// was written.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "production/capcode_ranges.h"
#include "registry/reservation_registry.h"
#include "station/link_observer.h"
#include "station/station.h"

namespace qm {

// "capcode 1 30018 was given on TIME" / "at PORT, batch X" (or "reserved
// on", "held since"), short enough for the message area's rows.
ProgrammingRefusal refusal_rows(const RegisteredCapcode& holder);

class UniqueCapcode1 : public LinkObserver {
 public:
  struct Where {
    std::string desk;
    std::function<std::string()> port;  // the cradle's name as the log writes it
    std::string batch;
  };
  // registry must outlive it. ranges: only with --range or --ranges.
  UniqueCapcode1(ReservationRegistry& registry, Where where, std::optional<CapcodeRanges> ranges = std::nullopt);

  // For Station::refuse_programming.
  std::optional<ProgrammingRefusal> refuse(const Station& st);
  // Added to the station's observers after the log, so that the record is
  // written before the reservation is settled.
  void link_done(const Station& st, LinkOperation op, LinkResult result) override;

 private:
  ReservationRegistry& registry_;
  Where where_;
  std::optional<CapcodeRanges> ranges_;
  std::optional<uint32_t> reserved_;  // for the SPACE under way
};

}  // namespace qm
