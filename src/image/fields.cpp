// SPDX-License-Identifier: GPL-2.0-or-later
#include "image/fields.h"

namespace qm {

uint32_t capcode(ConstBytes img, int n) {
  // The 21 bits of the capcode fill the top of three bytes, above three flag bits. Bytes 0x12,
  // 0x34 and 0x56 make 0x123456, and the shift leaves 0x2468A.
  uint32_t t = static_cast<uint32_t>(img[capcode_hi_byte(n)]) << 16 |
               static_cast<uint32_t>(img[capcode_mid_byte(n)]) << 8 | img[capcode_lo_byte(n)];
  return t >> 3;
}

void set_capcode(Bytes img, int n, uint32_t v) {
  // Bits of v from 21 up land above bit 23 and are lost in the casts, so 1 << 21 is stored as 0.
  uint32_t t = v << 3;
  img[capcode_hi_byte(n)] = static_cast<uint8_t>(t >> 16);
  img[capcode_mid_byte(n)] = static_cast<uint8_t>(t >> 8);
  uint8_t& lo = img[capcode_lo_byte(n)];
  lo = static_cast<uint8_t>((t & 0xF8) | (lo & 0x07));
}

bool capcode_enable(ConstBytes img, int n) { return img[capcode_lo_byte(n)] & 0x02; }

void toggle_capcode_enable(Bytes img, int n) { img[capcode_lo_byte(n)] ^= 0x02; }

BitField display_slot(int n, int slot) {
  switch (n) {
    case 4: return {48, 0xF0};
    case 5: return {48, 0x0F};
    case 6: return {49, 0xF0};
    default:
      // Two slots share a byte, the odd one in the high nibble. Capcode 2, slot 3 gives 40 + 2 + 1
      // = byte 43, mask 0xF0.
      return {static_cast<uint8_t>(40 + 2 * (n - 1) + (slot - 1) / 2),
              static_cast<uint8_t>(slot % 2 == 1 ? 0xF0 : 0x0F)};
  }
}

// One bit for each slot, the first slot highest: capcode 1, slot 3 is 0x08 >> 2 = 0x02 in byte 49,
// whose high nibble is the display slot of capcode 6.
BitField type_slot(int n, int slot) {
  switch (n) {
    case 1: return {49, static_cast<uint8_t>(0x08 >> (slot - 1))};
    case 2: return {50, static_cast<uint8_t>(0x80 >> (slot - 1))};
    case 3: return {50, static_cast<uint8_t>(0x08 >> (slot - 1))};
    case 4: return {51, 0x80};
    case 5: return {51, 0x40};
    default: return {51, 0x20};
  }
}

void write_display_slot(Bytes img, int n, int slot, uint8_t picked) {
  BitField f = display_slot(n, slot);
  // The code is masked, not shifted, which is why it comes in both nibbles: 0xCC leaves 0x0C under
  // mask 0x0F, and the neighbouring slot keeps its nibble.
  img[f.byte] = static_cast<uint8_t>((img[f.byte] & ~f.mask) | (picked & f.mask));
}

// The mask is a single bit, so any nonzero code must become 1 first; set() would otherwise keep
// only the lowest bit of it.
void write_type_slot(Bytes img, int n, int slot, uint8_t picked) { set(img, type_slot(n, slot), picked != 0); }

uint16_t pager_password(ConstBytes img) {
  return static_cast<uint16_t>(get(img, field::pager_password_hi) << 8 | get(img, field::pager_password_lo));
}

void set_pager_password(Bytes img, uint16_t v) {
  set(img, field::pager_password_hi, v >> 8);
  set(img, field::pager_password_lo, v & 0xFF);
}

bool trad_ideographs(ConstBytes img) {
  return get(img, field::char_table) == kTraditional && get(img, field::trad_ideograph) == 1;
}

// Only the two ideographic codes are exchanged; a slot with another display code is left as it is.
void normalise_display_code(Bytes img, BitField slot, bool trad) {
  unsigned code = get(img, slot);
  if (trad && code == kIdeographic) set(img, slot, kIdeographicTrad);
  if (!trad && code == kIdeographicTrad) set(img, slot, kIdeographic);
}

void normalise_ideographs(Bytes img) {
  // Read once for all slots: the loop writes display slots only, never the table or ideograph bits
  // this depends on.
  bool trad = trad_ideographs(img);
  for (int n = 1; n <= kCapcodes; ++n)
    for (int s = 1; s <= slot_count(n); ++s) normalise_display_code(img, display_slot(n, s), trad);
}

}  // namespace qm
