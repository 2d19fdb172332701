// SPDX-License-Identifier: GPL-2.0-or-later
#include "doubles/scripted_keyboard.h"

namespace qm {

// Plays a key script to the station. read_key moves the front entry into the key buffer once that
// is empty and takes one key from it, while collect lets in a burst at the front without waiting
// for that. type throws at a character that no key gives, with the earlier ones already queued.
void ScriptedKeyboard::type(std::string_view text) {
  for (char c : text) {
    uint16_t code = ascii_key(c);
    if (code == 0) throw std::invalid_argument("no key types this character");
    press(code);
  }
}

void ScriptedKeyboard::type_next() {
  for (uint16_t code : script_.front().keys)
    if (typed_.add(code) && on_full) on_full();
  script_.pop_front();
}

uint16_t ScriptedKeyboard::read_key() {
  if (typed_.empty() && !script_.empty()) type_next();
  // Tested after the script, so keys queued before the hang-up still arrive first.
  if (typed_.empty() && hung_up_) throw KeyboardGone{};
  if (typed_.empty()) throw KeysExhausted();
  return typed_.take();
}

void ScriptedKeyboard::collect() {
  if (!script_.empty() && script_.front().burst) type_next();
}

size_t ScriptedKeyboard::pending() const {
  size_t n = typed_.size();
  for (const Entry& e : script_) n += e.keys.size();
  return n;
}

}  // namespace qm
