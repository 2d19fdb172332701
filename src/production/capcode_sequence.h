// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// One sequence of capcodes 1 and 2 for every cradle of a production run,
// stepping exactly as SPACE steps them at the station (capcode 2 through
// its block of eight, counted as the station counts it). A pair whose
// pager failed goes to the next pager before any new one.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "image/block.h"
#include "image/capcode_steps.h"

namespace qm {

struct CapcodePair {
  uint32_t capcode1 = 0;
  uint32_t capcode2 = 0;
  int m1 = 0;        // the station's capcode 2 step counter when the pair was the working one
  size_t index = 0;  // 0 for the configuration's own pair
  bool operator==(const CapcodePair&) const = default;
};

class CapcodeSequence {
 public:
  CapcodeSequence(const WorkingBlock& block, bool step1, bool step2);
  CapcodeSequence(const CapcodeSequence&) = delete;
  CapcodeSequence& operator=(const CapcodeSequence&) = delete;

  bool step1() const { return on_.capcode1; }
  bool step2() const { return on_.capcode2; }

  // The pair the next pager gets, without taking it.
  CapcodePair peek() const;
  CapcodePair take();
  void give_back(const CapcodePair& pair);

  // The configuration with this pair in it, as the station's working block
  // would hold it.
  WorkingBlock block_for(const CapcodePair& pair) const;

  // Moves on past the furthest of these pairs (capcode 1, capcode 2), each
  // taken once where the sequence repeats one, looking no further than
  // limit pairs. False when none of them is in the sequence.
  bool skip_past(std::vector<std::pair<uint32_t, uint32_t>> pairs, size_t limit);

 private:
  CapcodePair current() const;
  void step();

  WorkingBlock block_;
  Increases on_;
  CapcodeCounters state_;  // the next new pair's
  size_t index_ = 0;
  std::deque<CapcodePair> given_back_;
};

}  // namespace qm
