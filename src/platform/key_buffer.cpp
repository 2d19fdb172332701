// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/key_buffer.h"

namespace qm {

// Queues keys in a ring where first_ marks the oldest and count_ places the next: with first_ 13
// and count_ 4, a new key lands in slot 2.
bool KeyBuffer::add(uint16_t key) {
  if (count_ == kCapacity) {
    const bool ring = !rang_;
    rang_ = true;
    return ring;
  }
  keys_[(first_ + count_) % kCapacity] = key;
  ++count_;
  return false;
}

uint16_t KeyBuffer::take() {
  const uint16_t key = keys_[first_];
  first_ = (first_ + 1) % kCapacity;
  if (--count_ == 0) rang_ = false;
  return key;
}

void KeyBuffer::clear() {
  count_ = 0;
  first_ = 0;
  rang_ = false;
}

}  // namespace qm
