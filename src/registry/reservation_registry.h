// SPDX-License-Identifier: GPL-2.0-or-later
// src/registry/reservation_registry.h
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
namespace qm {
enum class CapcodeState { reserved, given, held };      // free = no entry
struct CapcodeClaim { uint32_t capcode1 = 0; uint32_t capcode2 = 0; std::string desk, port, batch; uint8_t agent_code = 0; };
struct RegisteredCapcode { CapcodeClaim claim; CapcodeState state = CapcodeState::reserved; std::string reserved_at, settled_at; };
struct Reservation { enum class Outcome { reserved, taken, unreachable } outcome = Outcome::unreachable; std::optional<RegisteredCapcode> holder; std::string why; };
class ReservationRegistry {
 public:
  virtual ~ReservationRegistry() = default;
  virtual Reservation reserve(const CapcodeClaim& c) = 0;                               // check and reserve, one step
  virtual std::optional<std::string> settle(uint32_t capcode1, CapcodeState to) = 0;    // reserved -> given | held; why not
  virtual std::optional<std::string> release(uint32_t capcode1) = 0;                    // reserved -> free: nothing was written
  virtual std::vector<RegisteredCapcode> list(const std::optional<std::string>& batch) = 0;
};
}  // namespace qm
