// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/keys/terminal_keys.h"

#include "platform/keyboard.h"

namespace qm {

namespace {
// Ctrl with the keys above the letters: Ctrl-@, Ctrl-[ is ESC, Ctrl-\,
// Ctrl-], Ctrl-^, Ctrl-_.
uint16_t control_key(uint32_t c) {
  switch (c) {
    case 0x00: return 0x0300;
    case 0x1B: return key::kEsc;
    case 0x1C: return 0x2B1C;
    case 0x1D: return 0x1B1D;
    case 0x1E: return 0x071E;
    case 0x1F: return 0x0C1F;
    default: return 0;
  }
}
}  // namespace

uint16_t typed_key(uint32_t c) {
  // Terminals send DEL (127) or BS (8) for the Backspace key.
  if (c == 0x7F) return key::kBackspace;
  if (c == 0 || (c >= 0x1B && c <= 0x1F)) return control_key(c);
  if (c > 0x7F) return 0;  // no US key types it
  return ascii_key(static_cast<char>(c));
}

}  // namespace qm
