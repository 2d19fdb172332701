// SPDX-License-Identifier: GPL-2.0-or-later
#include "production/run_registry.h"

#include "platform/host/wall_clock.h"
#include "records/log_csv.h"

namespace qm {

Reservation RunRegistry::reserve(const CapcodeClaim& c) {
  std::lock_guard hold(lock_);
  Reservation out;
  auto [it, fresh] = taken_.try_emplace(c.capcode1);
  if (!fresh) {
    out.outcome = Reservation::Outcome::taken;
    out.holder = it->second;
    const RegisteredCapcode& h = it->second;
    out.why = "capcode 1 " + std::to_string(c.capcode1) + " was " +
              (h.state == CapcodeState::given ? "given on " + h.settled_at : "taken on " + h.reserved_at) +
              " at " + h.claim.port + " in this run";
    return out;
  }
  it->second.claim = c;
  it->second.reserved_at = iso8601(local_time_now());
  out.outcome = Reservation::Outcome::reserved;
  return out;
}

std::optional<std::string> RunRegistry::settle(uint32_t capcode1, CapcodeState to) {
  std::lock_guard hold(lock_);
  auto it = taken_.find(capcode1);
  if (it == taken_.end()) return "capcode 1 " + std::to_string(capcode1) + " is not reserved";
  it->second.state = to;
  it->second.settled_at = iso8601(local_time_now());
  return std::nullopt;
}

std::optional<std::string> RunRegistry::release(uint32_t capcode1) {
  std::lock_guard hold(lock_);
  taken_.erase(capcode1);
  return std::nullopt;
}

std::vector<RegisteredCapcode> RunRegistry::list(const std::optional<std::string>& batch, std::string&) {
  std::lock_guard hold(lock_);
  std::vector<RegisteredCapcode> out;
  for (const auto& [c1, r] : taken_)
    if (!batch || r.claim.batch == *batch) out.push_back(r);
  return out;
}

}  // namespace qm
