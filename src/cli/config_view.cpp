// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/config_view.h"

#include <cctype>
#include <string_view>

#include "image/block.h"
#include "ui/menu_items.h"
#include "ui/values/value_texts.h"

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

// The values' members, then the text beside them.
std::string json_object(const std::string& members, const std::string& text) {
  return "{" + members + ", \"text\": " + json_string(text) + "}";
}

ShownField word_field(std::string label, std::string_view words, const std::string& members) {
  std::string text = trimmed(words);
  std::string key = json_key(label);
  std::string json = json_object(members, text);
  return {std::move(label), std::move(key), std::move(text), std::move(json)};
}

// A capcode's items in the table's order: its number, enable, display, type.
ShownField capcode_field(ConstBytes img, int n) {
  ShownField f;
  std::string members;
  for (const MenuItem& item : menu_items()) {
    if (item.capcode != n) continue;
    if (members.empty()) {
      f.label = label_of(item);
      f.key = "capcode" + std::to_string(n);
    } else {
      f.text += " ";
      members += ", ";
    }
    f.text += item.value(img, n);
    members += item.json(img, n);
  }
  f.json = json_object(members, f.text);
  return f;
}

ShownField option_field(ConstBytes img, const MenuItem& item) {
  std::string words = trimmed(item.value(img, 0));
  if (item.tag)
    if (auto tag = item.tag(img); !tag.empty()) words += " " + std::string(tag);
  return word_field(label_of(item), words, item.json(img, 0));
}

std::string char_table_words(ConstBytes img) {
  std::string name = trimmed(char_table_name(img));
  // The screen writes nothing for a table without a name.
  return name.empty() ? std::to_string(get(img, field::char_table)) + " (no name)" : name;
}

}  // namespace

std::vector<ShownField> config_view(ConstBytes block) {
  ConstBytes img = block.first(kImageBytes);
  std::vector<ShownField> fields;
  for (int n = 1; n <= kCapcodes; ++n) fields.push_back(capcode_field(img, n));
  for (const MenuItem& item : menu_items())
    if (item.capcode == 0) fields.push_back(option_field(img, item));
  // Shown on the screen inside Pass Word1 and on the title row.
  fields.push_back(word_field("Agent Code", agent_code_text(img), agent_code_json(img)));
  fields.push_back(word_field("Character Table", char_table_words(img), char_table_json(img)));
  return fields;
}

}  // namespace qm
