// SPDX-License-Identifier: GPL-2.0-or-later
#include "image/fields.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "image/block.h"

namespace qm {
namespace {

// Pins every decoded default, so a change to either the shipped bytes or a field's position shows
// up here.
TEST(DefaultImage, DecodesToTheFactorySettings) {
  WorkingBlock b = default_block();
  ConstBytes img(b);
  EXPECT_EQ(get(img, field::signal_polarity), 0u);
  EXPECT_EQ(get(img, field::signal_rate), 2u);  // 1200
  const uint32_t capcodes[] = {30018, 900000, 1900000, 1030018, 1234567, 1234567};
  for (int n = 1; n <= 6; ++n) {
    EXPECT_EQ(capcode(img, n), capcodes[n - 1]) << n;
    // Capcodes 5 and 6 hold a number although they are disabled, so a number alone does not mean
    // that a capcode is in use.
    EXPECT_EQ(capcode_enable(img, n), n <= 4) << n;
    for (int s = 1; s <= slot_count(n); ++s) {
      EXPECT_EQ(get(img, display_slot(n, s)), kAlphaNumeric) << n << "/" << s;
      EXPECT_EQ(get(img, type_slot(n, s)), n == 1 ? 0u : 1u) << n << "/" << s;
    }
  }
  EXPECT_EQ(get(img, field::char_table), 3u);
  EXPECT_EQ(get(img, field::mail_alert), 1u);
  EXPECT_EQ(get(img, field::date_format), 0u);
  EXPECT_EQ(get(img, field::reminder_alert), 1u);
  EXPECT_EQ(get(img, field::seq_lockout_on), 1u);
  EXPECT_EQ(get(img, field::seq_lockout_time), 3u);
  EXPECT_EQ(get(img, field::out_of_service_on), 1u);
  EXPECT_EQ(get(img, field::out_of_service_time), 3u);
  EXPECT_EQ(get(img, field::manual_write_off), 0u);
  EXPECT_EQ(get(img, field::trad_ideograph), 0u);
  EXPECT_EQ(get(img, field::power_up_logo), 13u);
  EXPECT_EQ(pager_password(img), 0x4719);
  EXPECT_FALSE(trad_ideographs(img));
}

TEST(DefaultImage, FileTailAndSpareBytesAreAsShipped) {
  WorkingBlock b = default_block();
  const std::array<uint8_t, 8> tail0{0x96, 0x96, 0x96, 0x96, 0x96, 0x96, 0x00, 0x00};
  const std::array<uint8_t, 8> tail7{0x3E, 0x06, 0x3C, 0x3C, 0x3C, 0x3C, 0xCC, 0xCC};
  // In rows of eight bytes, offset 64 is the start of row 8, the first row past the 64-byte image,
  // and offset 120 is the start of row 15.
  EXPECT_TRUE(std::equal(tail0.begin(), tail0.end(), b.begin() + 64));
  EXPECT_TRUE(std::equal(tail7.begin(), tail7.end(), b.begin() + 120));
  for (int i = 0; i < kImageBytes; ++i) {
    if (!in_pager_part(i)) {
      EXPECT_EQ(b[i], 0) << i;
    }
  }
  for (int i = kBlockBytes; i < 144; ++i) EXPECT_EQ(b[i], 0) << i;
}

// Row r's six bytes land at 6r; the spare bytes and the tail are never sent.
TEST(PagerPart, TakesBytesZeroToFiveOfEachRow) {
  WorkingBlock b{};
  // Each byte holds its own offset, so a value found in the part tells where it was taken from.
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i);
  PagerPart part = pager_part(b);
  // After row 0's bytes 0 to 5 comes 8, not 6: bytes 6 and 7 of the row are left out.
  EXPECT_EQ(std::vector<uint8_t>(part.begin(), part.begin() + 8), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5, 8, 9}));
  // Part index 41 is 6 * 6 + 5 and comes from image offset 6 * 8 + 5 = 53.
  EXPECT_EQ(part[41], 53);  // row 6, byte 5
  EXPECT_EQ(part[42], 56);  // row 7, byte 0
  EXPECT_EQ(part[47], 61);
}

// Every field writer, on an all-zero and an all-one image, changes exactly
// the bits of its own field.
TEST(FieldCodecs, EachWriterChangesOnlyItsOwnBits) {
  std::vector<BitField> fields = {
      field::signal_polarity, field::signal_rate,    field::char_table,       field::mail_alert,
      field::date_format,     field::reminder_alert, field::seq_lockout_on,   field::seq_lockout_time,
      field::manual_write_off, field::out_of_service_on, field::trad_ideograph, field::out_of_service_time,
      field::agent_code,      field::power_up_logo,  field::pager_password_hi, field::pager_password_lo};
  // The slots depend on capcode and slot number, so they are added by walking each capcode up to
  // its own slot_count().
  for (int n = 1; n <= 6; ++n)
    for (int s = 1; s <= slot_count(n); ++s) {
      fields.push_back(display_slot(n, s));
      fields.push_back(type_slot(n, s));
    }
  for (uint8_t background : {uint8_t{0x00}, uint8_t{0xFF}}) {
    for (BitField f : fields) {
      std::array<uint8_t, 64> img;
      img.fill(background);
      // The largest value the field holds: a mask of 0xF0 has four trailing zeros, so it gives
      // 0x0F.
      unsigned all = f.mask >> std::countr_zero(f.mask);
      // Writes the opposite of the background, so that each bit of the field has to flip; a bit
      // the writer missed would otherwise go unseen.
      unsigned value = background ? 0 : all;
      set(img, f, value);
      EXPECT_EQ(get(img, f), value);
      for (int i = 0; i < 64; ++i) {
        // For mask 0xF0 the field's byte becomes 0xF0 on zeros and 0x0F on ones; the other 63
        // bytes must keep the background.
        uint8_t expected = i == f.byte ? static_cast<uint8_t>(background ^ f.mask) : background;
        EXPECT_EQ(img[i], expected) << "field at byte " << int(f.byte) << " mask " << int(f.mask);
      }
    }
  }
}

// Checks absolute positions, which a write and read-back cannot: a writer and a reader sharing the
// same wrong slot would still agree.
TEST(FieldCodecs, SlotsLieWhereTheScreenExpectsThem) {
  // Capcode 1 slots: byte 40 high, 40 low, 41 high, 41 low; type bits 3..0 of 49.
  EXPECT_EQ(display_slot(1, 1).byte, 40);
  EXPECT_EQ(display_slot(1, 1).mask, 0xF0);
  EXPECT_EQ(display_slot(1, 4).byte, 41);
  EXPECT_EQ(display_slot(1, 4).mask, 0x0F);
  EXPECT_EQ(display_slot(3, 3).byte, 45);
  EXPECT_EQ(type_slot(1, 1).byte, 49);
  EXPECT_EQ(type_slot(1, 1).mask, 0x08);
  EXPECT_EQ(type_slot(2, 4).mask, 0x10);
  EXPECT_EQ(type_slot(3, 4).mask, 0x01);
  EXPECT_EQ(type_slot(6, 1).mask, 0x20);
}

// The codes passed here repeat their digit, 0xCC or 0x11, so the same code serves a slot in the
// high or the low nibble. In byte 48, capcode 4 takes the high half (0x35 becomes 0xC5) and
// capcode 5 the low half (then 0xC1). A type slot is one bit: 0xFF sets 0x40 in byte 51 and 0x00
// clears it.
TEST(FieldCodecs, PickerCodesWriteSlotsAndKeepTheOtherNibble) {
  std::array<uint8_t, 64> img{};
  img[48] = 0x35;
  write_display_slot(img, 4, 1, 0xCC);
  EXPECT_EQ(img[48], 0xC5);
  write_display_slot(img, 5, 1, 0x11);
  EXPECT_EQ(img[48], 0xC1);
  img[51] = 0x1F;
  write_type_slot(img, 5, 1, 0xFF);
  EXPECT_EQ(img[51], 0x5F);
  write_type_slot(img, 5, 1, 0x00);
  EXPECT_EQ(img[51], 0x1F);
}

// A number is split into its top eight bits, the next eight, and the last five, which sit in bits
// 7 to 3 of the third byte. For 30018 that is 0x03, 0xAA and 2, stored as 2 << 3 = 0x10. 2097151
// is the largest that fits; 2097152 needs a 22nd bit and is stored as 0.
TEST(Capcodes, StoreAndReadTheirTwentyOneBitsKeepingFlagBits) {
  struct Case {
    uint32_t value;
    uint8_t hi, mid, lo_high_bits;
    uint32_t read_back;
  };
  for (Case c : {Case{8, 0x00, 0x00, 0x40, 8}, {2097151, 0xFF, 0xFF, 0xF8, 2097151}, {2097152, 0x00, 0x00, 0x00, 0},
                 {30018, 0x03, 0xAA, 0x10, 30018}}) {
    // The low three bits of byte 32 are not part of the number and must survive the write; 0x02
    // among them is the enable.
    for (uint8_t flags : {uint8_t{0x00}, uint8_t{0x07}, uint8_t{0x02}}) {
      std::array<uint8_t, 64> img{};
      img[32] = flags;
      set_capcode(img, 1, c.value);
      EXPECT_EQ(img[16], c.hi);
      EXPECT_EQ(img[24], c.mid);
      EXPECT_EQ(img[32], c.lo_high_bits | flags);
      EXPECT_EQ(capcode(img, 1), c.read_back);
      EXPECT_EQ(capcode_enable(img, 1), (flags & 0x02) != 0);
    }
  }
  WorkingBlock b = default_block();
  EXPECT_EQ(b[16], 0x03);
  EXPECT_EQ(b[24], 0xAA);
  EXPECT_EQ(b[32], 0x16);  // enable and opaque bit 2 set
}

// Toggling the enable leaves the number; entering a number leaves the enable.
TEST(Capcodes, EnableAndNumberChangeApart) {
  WorkingBlock b = default_block();
  // Capcode 3 is enabled by default, so one toggle turns it off.
  toggle_capcode_enable(b, 3);
  EXPECT_FALSE(capcode_enable(b, 3));
  EXPECT_EQ(capcode(b, 3), 1900000u);
  set_capcode(b, 5, 77);  // capcode 5 is disabled
  EXPECT_FALSE(capcode_enable(b, 5));
  set_capcode(b, 1, capcode(b, 1) + 1);
  EXPECT_EQ(capcode(b, 1), 30019u);
  // One past the maximum wraps to 0 without an error, so a caller that wants a range check has to
  // make it before this call.
  set_capcode(b, 2, 2097151 + 1);
  EXPECT_EQ(capcode(b, 2), 0u);
}

// Only codes 0xC and 0xD are rewritten: to 0xD when the table is 13 and the traditional bit is
// set, otherwise to 0xC. With table 12 the bit has no effect, so 0xD falls back to 0xC. Other
// codes, such as 0x5 and 0x2, stay as they are.
TEST(Ideographs, NormalisationFollowsTheCharacterTable) {
  struct Case {
    unsigned table, trad_bit, code_before, code_after;
  };
  for (Case c : {Case{13, 1, 0xC, 0xD}, {13, 1, 0xD, 0xD}, {13, 0, 0xD, 0xC}, {12, 1, 0xD, 0xC},
                 {3, 0, 0xC, 0xC}, {13, 1, 0x5, 0x5}, {3, 0, 0x5, 0x5}, {13, 1, 0x2, 0x2}}) {
    WorkingBlock b = default_block();
    set(b, field::char_table, c.table);
    set(b, field::trad_ideograph, c.trad_bit);
    for (int n = 1; n <= 6; ++n)
      for (int s = 1; s <= slot_count(n); ++s) set(b, display_slot(n, s), c.code_before);
    // The pattern 1001 has both set and clear bits, so a stray write that sets or clears the whole
    // nibble is noticed.
    b[49] = static_cast<uint8_t>((b[49] & 0xF0) | 0x9);  // capcode 1's type bits share byte 49
    normalise_ideographs(b);
    for (int n = 1; n <= 6; ++n)
      for (int s = 1; s <= slot_count(n); ++s)
        EXPECT_EQ(get(b, display_slot(n, s)), c.code_after) << c.table << " " << n << "/" << s;
    EXPECT_EQ(b[49] & 0x0F, 0x9);
  }
}

}  // namespace
}  // namespace qm
