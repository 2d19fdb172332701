// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/terminfo_string.h"

#include <curses.h>
#include <term.h>

namespace qm {

namespace {
// tigetstr has two failure values: null for a capability the terminal lacks, and -1 for a name
// that is no string capability.
bool valid_cap(const char* s) { return s && s != reinterpret_cast<const char*>(-1); }
}  // namespace

std::string terminfo_string(const char* name) {
  std::string out;
  const char* s = tigetstr(name);
  if (!valid_cap(s)) return out;
  // A mark such as $<5> is skipped up to its '>', which the loop's own ++s then passes; an
  // unclosed mark drops the rest.
  for (; *s; ++s) {
    if (s[0] == '$' && s[1] == '<') {
      while (*s && *s != '>') ++s;
      if (!*s) break;
      continue;
    }
    out += *s;
  }
  return out;
}

}  // namespace qm
