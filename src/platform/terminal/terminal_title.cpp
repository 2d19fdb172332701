// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/terminal_title.h"

#include <array>

namespace qm {

namespace {
// Terminals that take OSC 2 although their terminfo entries name no status
// line: xterm and the emulators that follow it, and the multiplexers.
constexpr std::array kOscTerms = {"xterm", "rxvt", "screen", "tmux", "putty", "gnome", "konsole",
                                  "vte", "alacritty", "kitty", "foot", "st-", "iterm"};

bool takes_osc(std::string_view term) {
  for (std::string_view prefix : kOscTerms)
    if (term.starts_with(prefix)) return true;
  return term == "st";
}
}  // namespace

TitleCodes title_codes(std::string_view term, std::string_view tsl, std::string_view fsl,
                       std::string_view dsl) {
  if (!tsl.empty() && !fsl.empty()) {
    TitleCodes c{std::string(tsl), std::string(fsl), "", std::string(dsl)};
    if (c.reset.empty()) c.reset = c.set + c.end;  // an empty title
    return c;
  }
  // xterm's title stack (XTWINOPS 22 and 23) gives the user's title back; a
  // terminal without it ignores both and is left with an empty title.
  if (takes_osc(term)) return {"\033]2;", "\007", "\033[22;2t", "\033]2;\007\033[23;2t"};
  return {};
}

std::string title_sequence(const TitleCodes& codes, std::string_view title) {
  if (!codes.usable()) return {};
  std::string out = codes.set;
  for (char c : title) {
    const auto u = static_cast<unsigned char>(c);
    out += u < 0x20 || u == 0x7F ? '?' : c;
  }
  return out + codes.end;
}

}  // namespace qm
