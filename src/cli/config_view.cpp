#include "cli/config_view.h"

#include <cstdio>
#include <string_view>

#include "image/block.h"
#include "ui/value_texts.h"

namespace qm {

namespace {

// The screen pads some words to clear a longer one drawn before; here
// nothing is drawn before.
std::string trimmed(std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1));
}

ShownField word_field(std::string label, std::string key, std::string_view words) {
  std::string text = trimmed(words);
  return {std::move(label), std::move(key), text, json_string(text)};
}

ShownField capcode_field(ConstBytes img, int n) {
  std::string display, type;
  for (int s = 1; s <= 4; ++s) {
    // Capcodes 4 to 6 have one slot, which the screen repeats four times.
    int slot = slot_count(n) == 1 ? 1 : s;
    display += display_char(get(img, display_slot(n, slot)));
    type += type_char(get(img, type_slot(n, slot)) != 0);
  }
  std::string number = std::to_string(capcode(img, n));
  std::string enable = capcode_enable(img, n) ? "ON" : "OFF";
  std::string n_text = std::to_string(n);
  return {"Capcode #" + n_text, "capcode" + n_text, number + " " + enable + " " + display + " " + type,
          "{\"capcode\": " + number + ", \"enable\": " + json_string(enable) + ", \"display\": " +
              json_string(display) + ", \"type\": " + json_string(type) + "}"};
}

std::string logo_words(ConstBytes img) {
  std::string words = trimmed(power_up_logo_text(img));
  return chinese_logo(img) ? words + " [CHINESE]" : words;
}

std::string char_table_words(ConstBytes img) {
  std::string name = trimmed(char_table_name(img));
  // The screen writes nothing for a table without a name.
  return name.empty() ? std::to_string(get(img, field::char_table)) + " (no name)" : name;
}

std::string agent_code_words(ConstBytes img) {
  char text[3];
  std::snprintf(text, sizeof text, "%02X", get(img, field::agent_code));
  return text;
}

}  // namespace

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", u);
      out += esc;
    } else {
      out += c;
    }
  }
  return out + '"';
}

std::vector<ShownField> config_view(ConstBytes block) {
  ConstBytes img = block.first(kImageBytes);
  std::vector<ShownField> fields;
  for (int n = 1; n <= kCapcodes; ++n) fields.push_back(capcode_field(img, n));
  // Rows 7 to 11 of the main screen, left then right.
  fields.push_back(word_field("Out Of Service Area", "out_of_service_area", out_of_service_text(img)));
  fields.push_back(word_field("Pocsag Signal Rate", "pocsag_signal_rate", signal_rate_text(img)));
  fields.push_back(word_field("Mail Alert", "mail_alert", mail_alert_text(img)));
  fields.push_back(word_field("Power Up Logo", "power_up_logo", logo_words(img)));
  fields.push_back(word_field("Pager Manual Write", "pager_manual_write", manual_write_text(img)));
  fields.push_back(word_field("Sequential Lockout", "sequential_lockout", seq_lockout_text(img)));
  fields.push_back(word_field("Pocsag Signal Polarity", "pocsag_signal_polarity", polarity_text(img)));
  fields.push_back(word_field("Reminder Alert", "reminder_alert", reminder_text(img)));
  fields.push_back(word_field("Pass Word1", "pass_word1", agent_and_password_text(img)));
  fields.push_back(word_field("Date Display Format", "date_display_format", date_format_text(img)));
  fields.push_back(word_field("Agent Code", "agent_code", agent_code_words(img)));
  fields.push_back(word_field("Character Table", "character_table", char_table_words(img)));
  return fields;
}

}  // namespace qm
