// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The words after a subcommand's name (show, diff, log): its files, and
// --json where it takes it; "--" ends the options, so that a file may
// begin with a dash.

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qm {

struct CommandWords {
  std::vector<std::string> files;
  bool json = false;
  std::optional<std::string> unknown_option;  // the first word that is an option it does not take
};

CommandWords read_command_words(std::span<const std::string> words, bool takes_json);

}  // namespace qm
