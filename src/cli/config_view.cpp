// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/config_view.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <string_view>

#include "image/block.h"
#include "ui/menu_items.h"
#include "ui/value_texts.h"

namespace qm {

namespace {

// The screen pads some words to clear a longer one drawn before; here
// nothing is drawn before.
std::string trimmed(std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  return std::string(end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1));
}

// An item's label without the " - " that leads to its value.
std::string label_of(const MenuItem& item) {
  size_t end = item.label.find_last_not_of(" -");
  return std::string(item.label.substr(0, end + 1));
}

// "Mail Alert" is "mail_alert".
std::string json_key(std::string_view label) {
  std::string key;
  for (char c : label) key += c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

ShownField word_field(std::string label, std::string_view words) {
  std::string text = trimmed(words);
  std::string key = json_key(label);
  return {std::move(label), std::move(key), text, json_string(text)};
}

// A capcode's items in the table's order: its number, then these.
constexpr std::array<std::string_view, 3> kCapcodeWords{"enable", "display", "type"};

ShownField capcode_field(ConstBytes img, int n) {
  ShownField f;
  size_t part = 0;
  for (const MenuItem& item : menu_items()) {
    if (item.capcode != n) continue;
    std::string value = item.value(img, n);
    if (part == 0) {
      f = {label_of(item), "capcode" + std::to_string(n), value, "{\"capcode\": " + value};
    } else {
      f.text += " " + value;
      f.json += ", " + json_string(kCapcodeWords.at(part - 1)) + ": " + json_string(value);
    }
    ++part;
  }
  f.json += "}";
  return f;
}

ShownField option_field(ConstBytes img, const MenuItem& item) {
  std::string words = trimmed(item.value(img, 0));
  if (item.tag)
    if (auto tag = item.tag(img); !tag.empty()) words += " " + std::string(tag);
  return word_field(label_of(item), words);
}

std::string char_table_words(ConstBytes img) {
  std::string name = trimmed(char_table_name(img));
  // The screen writes nothing for a table without a name.
  return name.empty() ? std::to_string(get(img, field::char_table)) + " (no name)" : name;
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
  for (const MenuItem& item : menu_items())
    if (item.capcode == 0) fields.push_back(option_field(img, item));
  // Shown on the screen inside Pass Word1 and on the title row.
  fields.push_back(word_field("Agent Code", agent_code_text(img)));
  fields.push_back(word_field("Character Table", char_table_words(img)));
  return fields;
}

}  // namespace qm
