// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Named codecs for the fields of the configuration image. Every writer
// changes its own bits only: the opaque bits are pager settings the station
// carries without knowing them.

#include <bit>
#include <cstdint>
#include <span>

namespace qm {

using Bytes = std::span<uint8_t>;
using ConstBytes = std::span<const uint8_t>;

struct BitField {
  uint8_t byte;
  uint8_t mask;
};

constexpr unsigned get(ConstBytes img, BitField f) {
  return static_cast<unsigned>(img[f.byte] & f.mask) >> std::countr_zero(f.mask);
}

constexpr void set(Bytes img, BitField f, unsigned value) {
  auto shifted = static_cast<uint8_t>(value << std::countr_zero(f.mask));
  img[f.byte] = static_cast<uint8_t>((img[f.byte] & ~f.mask) | (shifted & f.mask));
}

namespace field {
inline constexpr BitField signal_polarity{0, 0x80};
inline constexpr BitField signal_rate{1, 0x30};
inline constexpr BitField char_table{52, 0x0F};
inline constexpr BitField mail_alert{53, 0x40};
inline constexpr BitField date_format{53, 0x08};
inline constexpr BitField reminder_alert{56, 0xC0};
inline constexpr BitField seq_lockout_on{56, 0x08};
inline constexpr BitField seq_lockout_time{56, 0x03};
inline constexpr BitField manual_write_off{57, 0x10};
inline constexpr BitField out_of_service_on{57, 0x08};
inline constexpr BitField trad_ideograph{57, 0x04};
inline constexpr BitField out_of_service_time{57, 0x03};
inline constexpr BitField agent_code{58, 0xFF};
inline constexpr BitField power_up_logo{59, 0x0F};
inline constexpr BitField pager_password_hi{60, 0xFF};
inline constexpr BitField pager_password_lo{61, 0xFF};
}  // namespace field

// Character tables with a name.
inline constexpr unsigned kEnglish = 2;
inline constexpr unsigned kSimplified = 12;
inline constexpr unsigned kTraditional = 13;

// Display codes.
inline constexpr unsigned kNumeric = 0x0;
inline constexpr unsigned kPrcNumeric = 0x1;
inline constexpr unsigned kAlphaNumeric = 0x2;
inline constexpr unsigned kIdeographic = 0xC;
inline constexpr unsigned kIdeographicTrad = 0xD;

inline constexpr int kCapcodes = 6;
inline constexpr uint32_t kCapcodeLimit = 1u << 21;  // capcodes wrap modulo this

// Capcode n (1..6): bytes 15+n, 23+n and 31+n.
inline constexpr int capcode_hi_byte(int n) { return 15 + n; }
inline constexpr int capcode_mid_byte(int n) { return 23 + n; }
inline constexpr int capcode_lo_byte(int n) { return 31 + n; }

uint32_t capcode(ConstBytes img, int n);
// Stores the low 21 bits of v; the three flag bits of capcode_lo survive.
void set_capcode(Bytes img, int n, uint32_t v);
bool capcode_enable(ConstBytes img, int n);
void toggle_capcode_enable(Bytes img, int n);

// Capcodes 1..3 have four display and four type slots, 4..6 one of each.
constexpr int slot_count(int n) { return n <= 3 ? 4 : 1; }
BitField display_slot(int n, int slot);  // slot 1..slot_count(n)
BitField type_slot(int n, int slot);

// Slot writes with a picker's code: the display code in both nibbles, or a
// type mask (0x00 personal, 0xFF mail drop).
void write_display_slot(Bytes img, int n, int slot, uint8_t picked);
void write_type_slot(Bytes img, int n, int slot, uint8_t picked);

uint16_t pager_password(ConstBytes img);
void set_pager_password(Bytes img, uint16_t v);

// Ideographic display codes follow the character table: 0xD when the
// traditional table and its ideograph bit are both set, else 0xC.
bool trad_ideographs(ConstBytes img);
void normalise_display_code(Bytes img, BitField slot, bool trad);
void normalise_ideographs(Bytes img);

}  // namespace qm
