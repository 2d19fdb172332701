// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <deque>
#include <stdexcept>
#include <string_view>

#include "platform/keyboard.h"

namespace qm {

// Thrown when the station waits for a key and the script has none left:
// that is how a test run of the endless main loop ends.
struct KeysExhausted : std::runtime_error {
  KeysExhausted() : std::runtime_error("key script used up") {}
};

class ScriptedKeyboard : public Keyboard {
 public:
  void press(uint16_t code) { queue_.push_back(code); }
  // Each character as the key that types it on a US keyboard.
  void type(std::string_view text);
  bool key_waiting() override { return !queue_.empty(); }
  uint16_t read_key() override;
  size_t pending() const { return queue_.size(); }
  void clear() { queue_.clear(); }
  // Once the script is used up, the keyboard is gone, as a hung-up terminal is.
  void hang_up() { hung_up_ = true; }

 private:
  std::deque<uint16_t> queue_;
  bool hung_up_ = false;
};

}  // namespace qm
