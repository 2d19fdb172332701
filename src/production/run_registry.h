// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The registry of a run that keeps no log and names none: the capcodes 1
// of this run only, so that it still gives none of them twice.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "registry/reservation_registry.h"

namespace qm {

class RunRegistry : public ReservationRegistry {
 public:
  Reservation reserve(const CapcodeClaim& c) override;
  std::optional<std::string> settle(uint32_t capcode1, CapcodeState to) override;
  std::optional<std::string> release(uint32_t capcode1) override;
  std::vector<RegisteredCapcode> list(const std::optional<std::string>& batch, std::string& failure) override;

 private:
  std::mutex lock_;
  std::map<uint32_t, RegisteredCapcode> taken_;
};

}  // namespace qm
