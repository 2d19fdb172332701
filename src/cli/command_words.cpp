// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/command_words.h"

#include <algorithm>

namespace qm {

// Sorts a subcommand's words into files, in their order, and switches, each kept once; the first
// option not in takes ends the pass with the later words unread.
bool CommandWords::has(std::string_view s) const { return std::find(switches.begin(), switches.end(), s) != switches.end(); }

CommandWords read_command_words(std::span<const std::string> words, std::span<const std::string_view> takes) {
  CommandWords got;
  bool options_end = false;
  for (const std::string& w : words) {
    if (!options_end && w == "--") {
      options_end = true;
    } else if (!options_end && std::find(takes.begin(), takes.end(), w) != takes.end()) {
      if (!got.has(w)) got.switches.push_back(w);
    } else if (!options_end && w.size() > 1 && w[0] == '-') {
      got.unknown_option = w;
      return got;
    } else {
      // A lone "-" lands here too, as does a second "--".
      got.files.push_back(w);
    }
  }
  return got;
}

}  // namespace qm
