/*
 * Turns terminal input into BIOS key codes, where 0 means that no key fits. bios_key splits on the
 * decoded flag: codes curses has already decoded are looked up in one constant table, while plain
 * characters pass the Backspace and control cases and then go to ascii_key. The same table serves
 * decoded_keys, which hands out a view of it, and decoded_code, which finds a curses code by its
 * name. The table is constant, so calls may come in any order.
 */
#include "platform/terminal_keys.h"

#include <curses.h>

#include <array>

#include "platform/keyboard.h"

namespace qm {

namespace {
// Several curses codes may share one BIOS code, as KEY_HOME, KEY_A1 and KEY_FIND do. Both lookups
// take the first row that matches.
const std::array kDecoded = {
    DecodedKey{"KEY_ENTER", KEY_ENTER, key::kEnter},
    DecodedKey{"KEY_BACKSPACE", KEY_BACKSPACE, key::kBackspace},
    DecodedKey{"KEY_BTAB", KEY_BTAB, 0x0F00},
    DecodedKey{"KEY_F(1)", KEY_F(1), key::kF1},
    DecodedKey{"KEY_F(2)", KEY_F(2), key::kF2},
    DecodedKey{"KEY_F(3)", KEY_F(3), key::kF3},
    DecodedKey{"KEY_F(4)", KEY_F(4), key::kF4},
    DecodedKey{"KEY_F(5)", KEY_F(5), key::kF5},
    DecodedKey{"KEY_F(6)", KEY_F(6), key::kF6},
    DecodedKey{"KEY_F(7)", KEY_F(7), key::kF7},
    DecodedKey{"KEY_F(8)", KEY_F(8), key::kF8},
    DecodedKey{"KEY_F(9)", KEY_F(9), key::kF9},
    DecodedKey{"KEY_F(10)", KEY_F(10), key::kF10},
    DecodedKey{"KEY_F(11)", KEY_F(11), 0x8500},
    DecodedKey{"KEY_F(12)", KEY_F(12), 0x8600},
    DecodedKey{"KEY_UP", KEY_UP, key::kUp},
    DecodedKey{"KEY_DOWN", KEY_DOWN, key::kDown},
    DecodedKey{"KEY_LEFT", KEY_LEFT, key::kLeft},
    DecodedKey{"KEY_RIGHT", KEY_RIGHT, key::kRight},
    DecodedKey{"KEY_HOME", KEY_HOME, key::kHome},
    DecodedKey{"KEY_END", KEY_END, key::kEnd},
    DecodedKey{"KEY_PPAGE", KEY_PPAGE, key::kPgUp},
    DecodedKey{"KEY_NPAGE", KEY_NPAGE, key::kPgDn},
    DecodedKey{"KEY_IC", KEY_IC, key::kIns},
    DecodedKey{"KEY_DC", KEY_DC, key::kDel},
    // Keypad keys in application mode, and the VT220 names some terminals
    // send for Home and End.
    DecodedKey{"KEY_A1", KEY_A1, key::kHome},
    DecodedKey{"KEY_A3", KEY_A3, key::kPgUp},
    DecodedKey{"KEY_B2", KEY_B2, 0x4C00},
    DecodedKey{"KEY_C1", KEY_C1, key::kEnd},
    DecodedKey{"KEY_C3", KEY_C3, key::kPgDn},
    DecodedKey{"KEY_FIND", KEY_FIND, key::kHome},
    DecodedKey{"KEY_SELECT", KEY_SELECT, key::kEnd},
};

// Ctrl with the keys above the letters: Ctrl-@, Ctrl-[ is ESC, Ctrl-\,
// Ctrl-], Ctrl-^, Ctrl-_.
uint16_t control_key(uint32_t c) {
  // For 0x1C to 0x1F the low byte of the result is the character itself: 0x1D comes back as
  // 0x1B1D.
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

uint16_t bios_key(TermInput in) {
  if (in.decoded) {
    for (const DecodedKey& k : kDecoded)
      if (static_cast<uint32_t>(k.code) == in.code) return k.bios;
    return 0;
  }
  const uint32_t c = in.code;
  // Terminals send DEL (127) or BS (8) for the Backspace key.
  if (c == 0x7F) return key::kBackspace;
  // The characters 0x01 to 0x1A are not caught here; they go on to ascii_key.
  if (c == 0 || (c >= 0x1B && c <= 0x1F)) return control_key(c);
  if (c > 0x7F) return 0;  // no US key types it
  return ascii_key(static_cast<char>(c));
}

std::span<const DecodedKey> decoded_keys() { return kDecoded; }

int decoded_code(std::string_view name) {
  for (const DecodedKey& k : kDecoded)
    if (k.name == name) return k.code;
  return -1;
}

}  // namespace qm
