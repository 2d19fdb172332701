// SPDX-License-Identifier: GPL-2.0-or-later
#include "production/capcode_sequence.h"

#include <algorithm>
#include <optional>

#include "image/fields.h"

namespace qm {

CapcodeSequence::CapcodeSequence(const WorkingBlock& block, bool step1, bool step2)
    : block_(block), on_{step1, step2} {
  ConstBytes img = std::span(block).first<kImageBytes>();
  state_ = {capcode(img, 1), capcode(img, 2), 0};
}

CapcodePair CapcodeSequence::current() const { return {state_.capcode1, state_.capcode2, state_.m1, index_}; }

void CapcodeSequence::step() {
  state_ = next_capcodes(state_, on_);
  ++index_;
}

CapcodePair CapcodeSequence::peek() const { return given_back_.empty() ? current() : given_back_.front(); }

CapcodePair CapcodeSequence::take() {
  // Returned pairs go out first and leave state_ and index_ alone, so the next new pair is the
  // same as before.
  if (!given_back_.empty()) {
    CapcodePair p = given_back_.front();
    given_back_.pop_front();
    return p;
  }
  CapcodePair p = current();
  step();
  return p;
}

void CapcodeSequence::give_back(const CapcodePair& pair) {
  // In the order they were first given, so the sequence's order holds.
  auto at = std::find_if(given_back_.begin(), given_back_.end(),
                         [&](const CapcodePair& p) { return p.index > pair.index; });
  // With indexes 2 and 5 waiting, 3 goes in before 5; when none is higher, find_if gives end() and
  // the pair goes last.
  given_back_.insert(at, pair);
}

WorkingBlock CapcodeSequence::block_for(const CapcodePair& pair) const {
  WorkingBlock b = block_;
  auto img = std::span(b).first<kImageBytes>();
  set_capcode(img, 1, pair.capcode1);
  set_capcode(img, 2, pair.capcode2);
  return b;
}

bool CapcodeSequence::skip_past(std::vector<std::pair<uint32_t, uint32_t>> pairs, size_t limit) {
  std::optional<size_t> last;
  // The search runs on a copy, so state_ stays put when none of the pairs is found.
  CapcodeCounters probe = state_;
  for (size_t i = 0; i < limit && !pairs.empty(); ++i) {
    auto found = std::find(pairs.begin(), pairs.end(), std::make_pair(probe.capcode1, probe.capcode2));
    if (found != pairs.end()) {
      // Each entry matches once: a pair that the sequence repeats counts a second time only if it
      // is listed twice.
      pairs.erase(found);
      last = i;
    }
    if (!on_.capcode1 && !on_.capcode2) break;  // one pair for ever
    probe = next_capcodes(probe, on_);
  }
  if (!last) return false;
  // last counts from 0 at the current pair: a furthest match at 3 takes four steps, and the next
  // new pair is the one after it.
  for (size_t i = 0; i <= *last; ++i) step();
  return true;
}

}  // namespace qm
