// SPDX-License-Identifier: GPL-2.0-or-later
#include "robustness/image_invariants.h"

#include <cstdio>
#include <string_view>

#include "control/grid.h"
#include "ui/menu_items.h"

namespace qm::test {

namespace {

// Written out from the image's field table on purpose, not taken from the
// codecs: a codec whose mask reached into a carried bit must show up here.
WorkingBlock make_carried_bits() {
  WorkingBlock m;
  // Start with every bit carried and clear only what may change; a bit not listed below, such as
  // all of byte 58, stays protected.
  m.fill(0xFF);
  auto clear = [&](int byte, uint8_t bits) { m[static_cast<size_t>(byte)] &= static_cast<uint8_t>(~bits); };
  clear(0, 0x80);                                  // signal polarity
  clear(1, 0x30);                                  // signal rate
  for (int n = 1; n <= 6; ++n) {
    clear(15 + n, 0xFF);                           // capcode high
    clear(23 + n, 0xFF);                           // capcode middle
    clear(31 + n, 0xFA);                           // capcode low and enable; bits 2, 0 carried
  }
  for (int b = 40; b <= 45; ++b) clear(b, 0xFF);   // display slots of capcodes 1..3
  for (int b = 48; b <= 50; ++b) clear(b, 0xFF);   // display 4..6, type bits 1..3
  clear(51, 0xE0);                                 // type bits 4..6
  clear(53, 0x48);                                 // mail alert, date format
  clear(56, 0xCB);                                 // reminder, sequential lockout and its time
  clear(57, 0x1B);                                 // manual write, out of service and its time
  clear(59, 0x0F);                                 // power-up logo
  clear(60, 0xFF);                                 // pager password
  clear(61, 0xFF);
  return m;
}

// Bytes 15+n, 23+n and 31+n form 24 bits, high byte first. The shift drops the enable bit and the
// two carried bits, so 00 61 00 gives 0x6100 >> 3 = 3104.
uint32_t capcode_of(const WorkingBlock& b, int n) {
  uint32_t raw = uint32_t{b[static_cast<size_t>(15 + n)]} << 16 | uint32_t{b[static_cast<size_t>(23 + n)]} << 8 |
                 b[static_cast<size_t>(31 + n)];
  return raw >> 3;
}

char display_letter(unsigned code) {
  switch (code) {
    case 0x0: return 'N';
    case 0x1: return 'P';
    case 0x2: return 'A';
    default: return 'I';
  }
}

unsigned nibble(const WorkingBlock& b, int byte, bool high) {
  uint8_t v = b[static_cast<size_t>(byte)];
  return high ? v >> 4 : v & 0x0Fu;
}

bool bit(const WorkingBlock& b, int byte, int n) { return (b[static_cast<size_t>(byte)] >> n & 1) != 0; }

// The four letters the screen shows for a capcode's display slots.
std::string display_letters(const WorkingBlock& b, int n) {
  // Capcodes 4 to 6 store one nibble for all four slots: byte 48 high, byte 48 low, byte 49 high.
  if (n > 3) {
    unsigned code = n == 4 ? nibble(b, 48, true) : n == 5 ? nibble(b, 48, false) : nibble(b, 49, true);
    return std::string(4, display_letter(code));
  }
  // Capcodes 1 to 3 take two bytes each, from 40, 42 and 44, the high nibble first. For capcode 2,
  // bytes 42 and 43 holding 01 23 give "NPAI".
  int first = 40 + 2 * (n - 1);
  std::string s;
  for (int slot = 0; slot < 4; ++slot) s += display_letter(nibble(b, first + slot / 2, slot % 2 == 0));
  return s;
}

std::string type_letters(const WorkingBlock& b, int n) {
  auto letter = [](bool mail) { return mail ? 'M' : 'P'; };
  // One bit serves all four slots here: bit 7, 6 or 5 of byte 51 for capcode 4, 5 or 6.
  if (n > 3) return std::string(4, letter(bit(b, 51, 7 - (n - 4))));
  // Capcode 1: byte 49 bits 3..0; capcode 2: byte 50 bits 7..4; capcode 3: byte 50 bits 3..0.
  int byte = n == 1 ? 49 : 50;
  int top = n == 2 ? 7 : 3;
  std::string s;
  // Slots run from the top bit down; capcode 1 with 0x05 in byte 49 gives "PMPM".
  for (int slot = 0; slot < 4; ++slot) s += letter(bit(b, byte, top - slot));
  return s;
}

std::string padded(std::string s, size_t width) {
  // resize would also cut a longer string; a capcode has 21 bits, so at most seven digits, and
  // fits its eight columns.
  s.resize(width, ' ');
  return s;
}

std::string expect(std::string_view what, const std::string& shown, const std::string& wanted) {
  if (shown == wanted) return "";
  return std::string(what) + " shows \"" + shown + "\", the image holds \"" + wanted + "\"";
}

}  // namespace

const WorkingBlock& carried_bits() {
  static const WorkingBlock mask = make_carried_bits();
  return mask;
}

std::string carried_bits_changed(const WorkingBlock& before, const WorkingBlock& now) {
  const WorkingBlock& mask = carried_bits();
  for (size_t i = 0; i < mask.size(); ++i) {
    // XOR marks the changed bits and the mask keeps the carried ones. Byte 53 has mask B7, so 00
    // -> 40 passes while 00 -> 01 is reported.
    if (((before[i] ^ now[i]) & mask[i]) == 0) continue;
    char text[96];
    std::snprintf(text, sizeof text, "carried bits of byte %zu changed: %02X -> %02X (mask %02X)", i, before[i],
                  now[i], mask[i]);
    return text;
  }
  return "";
}

std::string screen_values_differ(const Console& con, const Station& st) {
  const WorkingBlock& b = st.block;
  for (int n = 1; n <= 6; ++n) {
    // Each capcode owns four consecutive menu items: entry, enable, display, type. Capcode 1 has
    // items 1 to 4, capcode 6 items 21 to 24.
    Place entry = menu_item(4 * n - 3).place, enable = menu_item(4 * n - 2).place;
    Place display = menu_item(4 * n - 1).place, type = menu_item(4 * n).place;
    std::string name = "capcode " + std::to_string(n);
    // Padded to the full eight columns, so digits left over from a longer number count as a
    // mismatch.
    std::string wrong = expect(name, con.text(entry.x, entry.y, 8), padded(std::to_string(capcode_of(b, n)), 8));
    if (wrong.empty())
      wrong = expect(name + " enable", con.text(enable.x, enable.y, 3), bit(b, 31 + n, 1) ? "ON " : "OFF");
    if (wrong.empty()) wrong = expect(name + " display", con.text(display.x, display.y, 4), display_letters(b, n));
    if (wrong.empty()) wrong = expect(name + " type", con.text(type.x, type.y, 4), type_letters(b, n));
    if (!wrong.empty()) return wrong;
  }
  char digits[8];
  // The six digits come from bytes 58, 60 and 61; byte 59 holds the power-up logo bits and is not
  // part of them.
  std::snprintf(digits, sizeof digits, "%02X%02X%02X", b[58], b[60], b[61]);
  Place password = menu_item(33).place;
  std::string wrong = expect("Pass Word1", con.text(password.x, password.y, 6), digits);
  // The switches live in the station, not in the block, so they are compared with flagc and flagm.
  if (wrong.empty()) wrong = expect("capcode 1 increase", con.text(30, 2, 3), st.flagc == Increase::on ? "ON " : "OFF");
  if (wrong.empty()) wrong = expect("capcode 2 increase", con.text(77, 2, 3), st.flagm == Increase::on ? "ON " : "OFF");
  return wrong;
}

std::string screen_differs_from_image(const Console& con, const Station& st) {
  if (auto wrong = screen_values_differ(con, st); !wrong.empty()) return wrong;
  // Meaningful only while the station waits at an item; elsewhere, as in a file name prompt, the
  // text cursor is not on the item's value.
  Place at = menu_item(current_item(st)).place;
  if (con.wherex() != at.x || con.wherey() != at.y)
    return "text cursor at (" + std::to_string(con.wherex()) + ", " + std::to_string(con.wherey()) +
           ") for item " + std::to_string(current_item(st));
  return "";
}

}  // namespace qm::test
