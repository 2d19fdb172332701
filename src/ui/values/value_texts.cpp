// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/values/value_texts.h"

#include <array>

#include "platform/hex_text.h"

namespace qm {

namespace {

// A timed alert shows its period, or DISABLE when it is off.
std::string_view timed(ConstBytes img, BitField on, BitField time, const std::array<std::string_view, 4>& periods) {
  // The period is read only when the alert is on. The view returned outlives the callers'
  // temporary array because it points to a string literal, not into the array.
  return get(img, on) ? periods[get(img, time)] : "DISABLE";
}

template <class Letter>
std::string slot_letters(int n, Letter letter) {
  std::string text;
  for (int s = 1; s <= slot_count(n); ++s) text += letter(s);
  // A single slot stands for all four places, so "N" becomes "NNNN"; with more slots, each gives
  // its own letter.
  return text.size() == 1 ? std::string(4, text[0]) : text;
}

}  // namespace

std::string_view display_char(unsigned code) {
  switch (code) {
    case kNumeric: return "N";
    case kPrcNumeric: return "P";
    case kAlphaNumeric: return "A";
    // Any code without a letter of its own ends here, so no code leaves a place empty.
    default: return "I";
  }
}

std::string_view type_char(bool mail_drop) { return mail_drop ? "M" : "P"; }

std::string capcode_text(ConstBytes img, int n) { return std::to_string(capcode(img, n)); }

std::string_view enable_text(ConstBytes img, int n) { return capcode_enable(img, n) ? "ON" : "OFF"; }

std::string display_text(ConstBytes img, int n) {
  return slot_letters(n, [&](int s) { return display_char(get(img, display_slot(n, s))); });
}

std::string type_text(ConstBytes img, int n) {
  return slot_letters(n, [&](int s) { return type_char(get(img, type_slot(n, s))); });
}

std::string_view out_of_service_text(ConstBytes img) {
  // Each text is seven characters, as long as "DISABLE", so a new value covers the old one
  // completely.
  return timed(img, field::out_of_service_on, field::out_of_service_time,
               {"1 MIN. ", "2 MIN. ", "5 MIN. ", "10 MIN."});
}

std::string_view signal_rate_text(ConstBytes img) {
  // The stepper never sets code 1, but an image may hold it, so 1024 needs its text.
  static constexpr std::array<std::string_view, 4> rates{"512 ", "1024", "1200 ", "2400 "};
  return rates[get(img, field::signal_rate)];
}

std::string_view mail_alert_text(ConstBytes img) { return get(img, field::mail_alert) ? "ENABLE" : "DISABLE"; }

std::string_view power_up_logo_text(ConstBytes img) {
  // Codes 7 and 12 are the same word and differ only in trailing blanks, which value_json trims;
  // there the code is what separates them.
  static constexpr std::array<std::string_view, 16> logos{
      "TORVANEX", "KALDEN 4", "Brambleck", "MOLDRIN",   "Finkrove", "Dorvish ",  "Q.R. ZMT",    "GRELT   ",
      "VELMO  ",  "VANTUREL", "PELORI ",   "CORVINTHA", "GRELT",    "ZENTRA   ", "KORB ZENTRA", "DISABLE"};
  return logos[get(img, field::power_up_logo)];
}

std::string_view logo_tag(ConstBytes img) {
  unsigned logo = get(img, field::power_up_logo);
  // Of the two codes that share a word, 7 and 12, only 12 gets the tag, which tells them apart on
  // the screen.
  return logo == 11 || logo == 12 || logo == 14 ? "[CHINESE]" : "";
}

// A set field means off, the reverse of mail_alert_text.
std::string_view manual_write_text(ConstBytes img) { return get(img, field::manual_write_off) ? "OFF" : "ON"; }

std::string_view seq_lockout_text(ConstBytes img) {
  return timed(img, field::seq_lockout_on, field::seq_lockout_time,
               {"30 seconds ", "60 seconds ", "120 seconds", "240 seconds"});
}

// The blanks bring "NORMAL" to the eight characters of "INVERTED".
std::string_view polarity_text(ConstBytes img) { return get(img, field::signal_polarity) ? "INVERTED" : "NORMAL  "; }

std::string_view reminder_text(ConstBytes img) {
  // Code 0 is the disabled state itself, so there is no separate switch and timed is not used.
  static constexpr std::array<std::string_view, 4> periods{"DISABLE", "2 MIN. ", "10 MIN. ", "1 HOUR "};
  return periods[get(img, field::reminder_alert)];
}

std::string_view date_format_text(ConstBytes img) { return get(img, field::date_format) ? "MM-DD-YY" : "DD-MM-YY"; }

std::string agent_code_text(ConstBytes img) { return hex_digits(get(img, field::agent_code), 2); }

std::string agent_and_password_text(ConstBytes img) {
  // High byte first: agent code 0x05 with password bytes 0x12 and 0x34 reads "051234".
  // enter_pager_password relies on the agent code taking exactly two places, as it starts two
  // columns in.
  return agent_code_text(img) + hex_digits(get(img, field::pager_password_hi), 2) +
         hex_digits(get(img, field::pager_password_lo), 2);
}

std::string_view char_table_name(ConstBytes img) {
  switch (get(img, field::char_table)) {
    case kEnglish: return "ENGLISH    ";
    case kSimplified: return "SIMPLIFIED ";
    case kTraditional: return "TRADITIONAL";
    // Callers must expect the empty view; char_table_json turns it into null.
    default: return "";
  }
}

}  // namespace qm
