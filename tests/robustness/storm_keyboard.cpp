// SPDX-License-Identifier: GPL-2.0-or-later
#include "robustness/storm_keyboard.h"

#include <string_view>

#include "doubles/scripted_keyboard.h"

namespace qm::test {

namespace {

// Builds a pool that holds each key code as many times as its weight, so that an even draw from it
// gives the weighted mix. Each read checks the budget, runs the hook, then serves a queued key, or
// else tries for F10 and last draws from the pool.
void add(std::vector<uint16_t>& pool, uint16_t code, int weight) { pool.insert(pool.end(), static_cast<size_t>(weight), code); }

void add_chars(std::vector<uint16_t>& pool, std::string_view chars, int weight) {
  for (char c : chars) add(pool, ascii_key(c), weight);
}

}  // namespace

StormKeyboard::StormKeyboard(uint64_t seed, uint64_t budget, KeyMix mix)
    : rng_(seed), budget_(budget), f10_one_in_(mix.f10_one_in) {
  for (uint16_t k : {key::kUp, key::kDown, key::kLeft, key::kRight}) add(pool_, k, 60);
  add(pool_, key::kEnter, 110);
  add_chars(pool_, "0123456789", 10);
  add_chars(pool_, "AINPMaipnm", 9);        // the letter pickers
  add_chars(pool_, "BCDEFbcdefXz", 4);      // hexadecimal digits and strays
  add_chars(pool_, "-./", 2);
  add(pool_, key::kBackspace, 30);
  add(pool_, key::kEsc, 15);
  for (uint16_t k : {key::kTab, key::kHome, key::kDel, key::kPgUp, key::kF6, key::kF8, key::kCtrlC}) add(pool_, k, 3);
  add(pool_, key::kF1, 35);
  add(pool_, key::kF2, 35);
  for (uint16_t k : {key::kF4, key::kF5}) add(pool_, k, mix.file_weight);
  // With the default mix these are 6 of 744 entries, about one draw in 124.
  for (uint16_t k : {key::kSpace, key::kF3, key::kF9}) add(pool_, k, mix.transfer_weight);
}

uint16_t StormKeyboard::read_key() {
  if (served_ >= budget_) throw KeysExhausted();
  // Runs before the queue is looked at, so a key it queues is returned by this same call.
  if (before_read) before_read();
  ++served_;
  if (!queued.empty()) {
    uint16_t k = queued.front();
    queued.pop_front();
    return k;
  }
  // Zero or less turns F10 off and also skips this draw, which shifts the later keys of the same
  // seed.
  if (f10_one_in_ > 0 && rng_() % static_cast<uint64_t>(f10_one_in_) == 0) return key::kF10;
  return pool_[rng_() % pool_.size()];
}

}  // namespace qm::test
