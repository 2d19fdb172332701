// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A configuration as the main screen shows it, one field at a time: the
// screen's labels and value words, without its columns and colours.

#include <string>
#include <vector>

#include "image/fields.h"
#include "ui/values/value_json.h"

namespace qm {

struct ShownField {
  std::string label;  // "Capcode #1", "Mail Alert", ...
  std::string key;    // the JSON name: "capcode1", "mail_alert", ...
  std::string text;   // "30018 ON AAAA PPPP", "ENABLE", ...
  std::string json;   // a JSON object: the values, and the text as "text"
};

// Capcodes 1 to 6, the options in the screen's order, the agent code and
// the character table, from the first 64 bytes of a configuration block.
std::vector<ShownField> config_view(ConstBytes block);


}  // namespace qm
