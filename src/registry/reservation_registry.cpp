// SPDX-License-Identifier: GPL-2.0-or-later
#include "registry/reservation_registry.h"

namespace qm {

// Turns registry states into their text and back, and finds a given capcode 1 by searching the
// whole list.
std::string_view state_text(CapcodeState s) {
  switch (s) {
    case CapcodeState::reserved: return "reserved";
    case CapcodeState::given: return "given";
    case CapcodeState::held: return "held";
  }
  return "reserved";
}

std::optional<CapcodeState> state_of_text(std::string_view text) {
  // state_text() is the one place with the spellings; a new state must join this list to be read
  // back.
  for (CapcodeState s : {CapcodeState::reserved, CapcodeState::given, CapcodeState::held})
    if (state_text(s) == text) return s;
  return std::nullopt;
}

std::optional<RegisteredCapcode> ReservationRegistry::given(uint32_t capcode1, std::string& failure) {
  for (RegisteredCapcode& r : list(std::nullopt, failure))
    if (r.claim.capcode1 == capcode1 && r.state == CapcodeState::given) return std::move(r);
  return std::nullopt;
}

}  // namespace qm
