// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The words after a subcommand's name (show, diff, log): its files, and the
// switches it takes (--json, --given); "--" ends the options, so that a
// file may begin with a dash.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct CommandWords {
  std::vector<std::string> files;
  std::vector<std::string> switches;          // those given, of the ones it takes
  std::optional<std::string> unknown_option;  // the first word that is an option it does not take

  bool has(std::string_view s) const;
};

CommandWords read_command_words(std::span<const std::string> words, std::span<const std::string_view> takes);

}  // namespace qm
