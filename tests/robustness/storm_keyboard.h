// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Keys for the storm: random BIOS key codes drawn from a weighted mix, as
// many as the budget allows; keys the run queues come first.

#include <cstdint>
#include <deque>
#include <functional>
#include <random>
#include <vector>

#include "platform/keyboard.h"

namespace qm::test {

struct KeyMix {
  // Weights per key; each transfer key (SPACE, F3, F9) costs a whole pager
  // transaction, so they are kept rarer than the cheap keys.
  int transfer_weight = 2;
  int file_weight = 4;
  // One in this many keys is F10.
  int f10_one_in = 50000;
};

class StormKeyboard : public Keyboard {
 public:
  StormKeyboard(uint64_t seed, uint64_t budget, KeyMix mix = {});

  std::deque<uint16_t> queued;
  // Runs before each key is handed out; it may queue keys.
  std::function<void()> before_read;

  bool key_waiting() override { return true; }
  // Throws KeysExhausted once the budget is spent.
  uint16_t read_key() override;

  uint64_t served() const { return served_; }
  std::mt19937_64& rng() { return rng_; }

 private:
  std::mt19937_64 rng_;
  uint64_t budget_;
  uint64_t served_ = 0;
  int f10_one_in_;
  std::vector<uint16_t> pool_;
};

}  // namespace qm::test
