// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include <deque>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/key_buffer.h"
#include "platform/keyboard.h"

namespace qm {

// Thrown when the station waits for a key and the script has none left:
// that is how a test run of the endless main loop ends.
struct KeysExhausted : std::runtime_error {
  KeysExhausted() : std::runtime_error("key script used up") {}
};

// The script: keys typed one at a time, each when the station asks for a
// key, and bursts, typed all at once while the station works (at its next
// delay or key read); a burst goes through the key buffer's limit.
class ScriptedKeyboard : public Keyboard {
 public:
  void press(uint16_t code) { script_.push_back(Entry{{code}, false}); }
  // Each character as the key that types it on a US keyboard.
  void type(std::string_view text);
  void burst(std::vector<uint16_t> codes) { script_.push_back(Entry{std::move(codes), true}); }
  bool key_waiting() override { return !typed_.empty() || !script_.empty(); }
  uint16_t read_key() override;
  void collect() override;
  size_t pending() const;
  void clear() {
    script_.clear();
    typed_.clear();
  }
  // Once the script is used up, the keyboard is gone, as a hung-up terminal is.
  void hang_up() { hung_up_ = true; }

 private:
  struct Entry {
    std::vector<uint16_t> keys;
    bool burst = false;
  };
  void type_next();

  std::deque<Entry> script_;
  KeyBuffer typed_;
  bool hung_up_ = false;
};

}  // namespace qm
