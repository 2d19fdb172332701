// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The keys typed and not yet read, held as the PC's keyboard buffer held
// them: 15 at most. A key typed while 15 wait is dropped, and the first one
// dropped rings, as the BIOS beeped; so a paste or a held key can never
// queue more work than those 15 keys.

#include <array>
#include <cstddef>
#include <cstdint>

namespace qm {

class KeyBuffer {
 public:
  static constexpr std::size_t kCapacity = 15;

  // Keeps key, or drops it when full. True for the first key dropped since
  // the buffer was last empty: the one that rings.
  bool add(uint16_t key);
  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  uint16_t front() const { return keys_[first_]; }
  // Only when not empty.
  uint16_t take();
  void clear();

 private:
  std::array<uint16_t, kCapacity> keys_{};
  std::size_t first_ = 0;
  std::size_t count_ = 0;
  bool rang_ = false;
};

}  // namespace qm
