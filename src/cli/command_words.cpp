// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/command_words.h"

namespace qm {

CommandWords read_command_words(std::span<const std::string> words, bool takes_json) {
  CommandWords got;
  bool options_end = false;
  for (const std::string& w : words) {
    if (!options_end && w == "--") {
      options_end = true;
    } else if (!options_end && takes_json && w == "--json") {
      got.json = true;
    } else if (!options_end && w.size() > 1 && w[0] == '-') {
      got.unknown_option = w;
      return got;
    } else {
      got.files.push_back(w);
    }
  }
  return got;
}

}  // namespace qm
