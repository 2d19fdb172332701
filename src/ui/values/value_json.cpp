// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/values/value_json.h"

#include <array>
#include <cctype>
#include <cstdio>

#include "platform/hex_text.h"
#include "ui/values/value_texts.h"

namespace qm {

namespace {

// Turns the fields of an image into fragments of JSON: names with their values, joined by commas,
// without the braces of an object around them. The functions that take the image read raw codes
// with get, look them up in a table or borrow the screen's word, and hand the result to member.
// What member gets as a value must already be JSON text, so strings pass through json_string,
// choice or hex_json first, and numbers and switches through number and boolean.
std::string member(std::string_view name, const std::string& value) { return json_string(name) + ": " + value; }
std::string boolean(bool b) { return b ? "true" : "false"; }
std::string number(unsigned n) { return std::to_string(n); }

// A screen word as a choice's name: "NORMAL  " is "normal".
std::string choice(std::string_view word) {
  // Only blanks at the end go, so a word with a blank inside keeps it; a word of nothing but
  // blanks becomes the empty string.
  size_t end = word.find_last_not_of(' ');
  std::string name(end == std::string_view::npos ? std::string_view() : word.substr(0, end + 1));
  // A negative char would be outside the range tolower is defined for, hence the unsigned char.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return json_string(name);
}

// item must return a std::string: the separator before it is a plain char pointer, and two of
// those cannot be added.
template <class Item>
std::string slot_array(int n, Item item) {
  std::string out = "[";
  for (int s = 1; s <= slot_count(n); ++s) out += (s > 1 ? ", " : "") + item(s);
  return out + "]";
}

std::string display_name(unsigned code) {
  switch (code) {
    case kNumeric: return "numeric";
    case kPrcNumeric: return "prc-numeric";
    case kAlphaNumeric: return "alpha-numeric";
    default: return "ideographic";  // as the screen's "I", for any other code too
  }
}

// The periods the screen's words name.
constexpr std::array<unsigned, 4> kOutOfServiceMinutes{1, 2, 5, 10};
// The index is the field's raw code, in the same order as the texts in signal_rate_text, so the
// two tables must change together.
constexpr std::array<unsigned, 4> kSignalRates{512, 1024, 1200, 2400};
constexpr std::array<unsigned, 4> kLockoutSeconds{30, 60, 120, 240};
// Code 3 is 60 here where the screen says "1 HOUR".
constexpr std::array<unsigned, 4> kReminderMinutes{0, 2, 10, 60};  // 0: disabled

std::string hex_json(unsigned value, int digits) { return json_string(hex_digits(value, digits)); }

}  // namespace

namespace {

// How many bytes the UTF-8 sequence at text[i] has; 0 when it is not one.
size_t utf8_length(std::string_view text, size_t i) {
  auto b = static_cast<unsigned char>(text[i]);
  // The leading bits give the length: 0xC3 starts two bytes, 0xE4 three. A continuation byte such
  // as 0xA9 cannot start a sequence and gives 0.
  size_t n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 0;
  // This must come before the loop, which reads text[i + 1] to text[i + n - 1] without a check of
  // its own.
  if (n == 0 || i + n > text.size()) return 0;
  // The mask keeps the lead byte's payload: 0x1F for two bytes, 0x0F for three, 0x07 for four.
  // 0xC3 0xA9 gives 3, then 3 << 6 | 0x29 = 0xE9.
  uint32_t cp = n == 1 ? b : b & (0x7F >> n);
  for (size_t k = 1; k < n; ++k) {
    auto c = static_cast<unsigned char>(text[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = cp << 6 | (c & 0x3F);
  }
  // The smallest code point that needs n bytes, indexed by n. 0xC0 0x80 decodes to 0, below 0x80,
  // and is refused.
  constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return 0;  // overlong, too big, surrogate
  return n;
}

}  // namespace

// Quotes, backslashes and control characters are escaped, valid UTF-8 is copied a whole sequence
// at a time, and a stray byte is converted, so the output is valid UTF-8 whatever the input.
std::string json_string(std::string_view text) {
  std::string out = "\"";
  auto escaped = [&](unsigned u) {
    // Six characters and the closing zero fit, as u is below 0x20 here.
    char esc[8];
    std::snprintf(esc, sizeof esc, "\\u%04x", u);
    out += esc;
  };
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    auto u = static_cast<unsigned char>(c);
    size_t n = utf8_length(text, i);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      escaped(u);
    } else if (n == 0) {
      // A byte that is not UTF-8 (a Latin-1 label, say): the character it
      // is there, in UTF-8.
      out += static_cast<char>(0xC0 | u >> 6);
      // 0xE9 becomes 0xC3 0xA9. Two bytes are enough, since a byte that gets here is at least 0x80
      // and at most 0xFF.
      out += static_cast<char>(0x80 | (u & 0x3F));
      ++i;
      continue;
    } else {
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    ++i;
  }
  return out + '"';
}

std::string capcode_json(ConstBytes img, int n) { return member("capcode", number(capcode(img, n))); }

std::string enable_json(ConstBytes img, int n) { return member("enable", boolean(capcode_enable(img, n))); }

std::string display_json(ConstBytes img, int n) {
  auto code = [&](int s) { return get(img, display_slot(n, s)); };
  // Both arrays walk the same slots in the same order, so entry i of one belongs to entry i of the
  // other; the codes keep apart what "ideographic" merges.
  return member("display", slot_array(n, [&](int s) { return json_string(display_name(code(s))); })) + ", " +
         member("display_codes", slot_array(n, [&](int s) { return number(code(s)); }));
}

std::string type_json(ConstBytes img, int n) {
  return member("type", slot_array(n, [&](int s) {
                  return json_string(get(img, type_slot(n, s)) ? "mail-drop" : "personal");
                }));
}

std::string out_of_service_json(ConstBytes img) {
  // The minutes are given even when the alert is off: they are then the period still stored in the
  // image.
  return member("on", boolean(get(img, field::out_of_service_on))) + ", " +
         member("minutes", number(kOutOfServiceMinutes[get(img, field::out_of_service_time)]));
}

std::string signal_rate_json(ConstBytes img) { return member("bps", number(kSignalRates[get(img, field::signal_rate)])); }

std::string mail_alert_json(ConstBytes img) { return member("on", boolean(get(img, field::mail_alert))); }

// Two logos share a word: the code tells them apart.
std::string power_up_logo_json(ConstBytes img) {
  return member("value", choice(power_up_logo_text(img))) + ", " + member("code", number(get(img, field::power_up_logo)));
}

// The field is set when manual write is off, so it is negated.
std::string manual_write_json(ConstBytes img) { return member("on", boolean(!get(img, field::manual_write_off))); }

std::string seq_lockout_json(ConstBytes img) {
  return member("on", boolean(get(img, field::seq_lockout_on))) + ", " +
         member("seconds", number(kLockoutSeconds[get(img, field::seq_lockout_time)]));
}

std::string polarity_json(ConstBytes img) { return member("value", choice(polarity_text(img))); }

// The reminder's period is its switch: off has no period.
std::string reminder_json(ConstBytes img) {
  unsigned minutes = kReminderMinutes[get(img, field::reminder_alert)];
  std::string out = member("on", boolean(minutes != 0));
  return minutes ? out + ", " + member("minutes", number(minutes)) : out;
}

std::string agent_and_password_json(ConstBytes img) {
  // Strings rather than numbers, so that leading zeros stay: an agent code of 5 is "05".
  return member("agent_code", hex_json(get(img, field::agent_code), 2)) + ", " +
         member("pager_password", hex_json(pager_password(img), 4));
}

std::string date_format_json(ConstBytes img) { return member("value", choice(date_format_text(img))); }

std::string agent_code_json(ConstBytes img) { return member("value", hex_json(get(img, field::agent_code), 2)); }

std::string char_table_json(ConstBytes img) {
  std::string_view name = char_table_name(img);
  // The bare null must not pass through choice, which would put it in quotes.
  return member("value", name.empty() ? "null" : choice(name)) + ", " +
         member("code", number(get(img, field::char_table)));
}

}  // namespace qm
