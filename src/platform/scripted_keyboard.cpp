// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/scripted_keyboard.h"

namespace qm {

void ScriptedKeyboard::type(std::string_view text) {
  for (char c : text) {
    uint16_t code = ascii_key(c);
    // Throws at the first such character; keys for the characters before it stay queued.
    if (code == 0) throw std::invalid_argument("no key types this character");
    press(code);
  }
}

uint16_t ScriptedKeyboard::read_key() {
  // Keys still queued are handed out before the hang-up is reported.
  if (queue_.empty() && hung_up_) throw KeyboardGone{};
  if (queue_.empty()) throw KeysExhausted();
  uint16_t code = queue_.front();
  queue_.pop_front();
  return code;
}

}  // namespace qm
