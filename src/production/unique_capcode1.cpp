// SPDX-License-Identifier: GPL-2.0-or-later
#include "production/unique_capcode1.h"

#include <span>
#include <utility>

#include "image/agent_bytes.h"
#include "image/fields.h"

namespace qm {

ProgrammingRefusal refusal_rows(const RegisteredCapcode& h) {
  std::string c1 = "capcode 1 " + std::to_string(h.claim.capcode1);
  std::string first;
  switch (h.state) {
    case CapcodeState::given: first = c1 + " was given on " + h.settled_at; break;
    case CapcodeState::reserved: first = c1 + " reserved on " + h.reserved_at; break;
    case CapcodeState::held: first = c1 + " held since " + (h.settled_at.empty() ? h.reserved_at : h.settled_at);
  }
  std::string at = "at " + h.claim.port + (h.claim.desk.empty() ? "" : " on " + h.claim.desk);
  return {first, at + ", batch " + (h.claim.batch.empty() ? std::string("(none)") : h.claim.batch)};
}

UniqueCapcode1::UniqueCapcode1(ReservationRegistry& registry, Where where, std::optional<CapcodeRanges> ranges)
    : registry_(registry), where_(std::move(where)), ranges_(std::move(ranges)) {}

std::optional<ProgrammingRefusal> UniqueCapcode1::refuse(const Station& st) {
  ConstBytes img = std::span(st.block).first<kImageBytes>();
  CapcodeClaim claim{capcode(img, 1), capcode(img, 2), where_.desk, where_.port(), where_.batch,
                     agent_code(st.old_13)};
  if (ranges_ && !ranges_->contains(claim.capcode1))
    return ProgrammingRefusal{"capcode 1 " + std::to_string(claim.capcode1) + " is outside the allocation",
                              ranges_->text(), "Capcode 1 is not allocated: not programmed  !"};
  Reservation r = registry_.reserve(claim);
  if (r.outcome == Reservation::Outcome::reserved) {
    reserved_ = claim.capcode1;
    return std::nullopt;
  }
  if (r.outcome == Reservation::Outcome::taken && r.holder) return refusal_rows(*r.holder);
  return ProgrammingRefusal{r.why, "", "The capcode registry cannot be used: not programmed  !"};
}

void UniqueCapcode1::link_done(const Station&, LinkOperation op, LinkResult result) {
  if (op != LinkOperation::program || !reserved_) return;
  uint32_t c1 = *std::exchange(reserved_, std::nullopt);
  switch (result) {
    case LinkResult::complete: registry_.settle(c1, CapcodeState::given); break;
    case LinkResult::read_back_differs:
    case LinkResult::interrupted: registry_.settle(c1, CapcodeState::held); break;
    default: registry_.release(c1);  // nothing went out
  }
}

}  // namespace qm
