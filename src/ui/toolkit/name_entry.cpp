// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/toolkit/name_entry.h"

#include <algorithm>

namespace qm {

namespace {

// Rubs out the last echoed character as the echo wrote it, keeping the
// cell's colour: the line may run past the prompt into cells of another.
void rub_out(Platform& pf) {
  pf.gotoxy(pf.wherex() - 1, pf.wherey());
  pf.plain_char(' ');
  pf.gotoxy(pf.wherex() - 1, pf.wherey());
}

// The first word of line cut to len, or empty when the line is blank.
std::string first_word(const std::string& line, size_t len) {
  size_t start = line.find_first_not_of(' ');
  if (start == std::string::npos) return {};
  size_t end = line.find(' ', start);
  if (end == std::string::npos) end = line.size();
  return line.substr(start, std::min(end - start, len));
}

}  // namespace

std::string read_word(Platform& pf, size_t word_len, size_t line_room) {
  std::string line;
  for (;;) {
    int c = pf.getch();
    if (c == 0) {
      pf.getch();  // a key without a character: drop its scan code too
    } else if (c == kBackspaceChar) {
      if (line.empty()) continue;
      rub_out(pf);
      line.pop_back();
    } else if (c == kEnterChar) {
      std::string word = first_word(line, word_len);
      if (!word.empty()) return word;
      // A blank line is skipped: wipe its echo and read the next one.
      for (; !line.empty(); line.pop_back()) rub_out(pf);
    } else if (c == kTabChar || (c >= 0x20 && c <= 0x7E)) {
      if (line.size() >= line_room) continue;
      char typed = c == kTabChar ? ' ' : static_cast<char>(c);
      pf.plain_char(static_cast<uint8_t>(typed));
      line += typed;
    }
    // Other control characters have no place in a name and are ignored.
  }
}

}  // namespace qm
