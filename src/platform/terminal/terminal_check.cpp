// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/terminal_check.h"

// <term.h> defines every capability name as a macro; this file stays apart
// so that names such as bell and lines mean nothing special elsewhere.
#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace qm {

std::string term_setting() {
  const char* term = std::getenv("TERM");
  return term && *term ? std::string("TERM=") + term : std::string("TERM (unset)");
}

void require_cursor_addressing() {
  int err = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &err) != OK)
    throw std::runtime_error(term_setting() +
                             " names no terminal this machine knows; qmprog needs one that can place the "
                             "cursor");
  const char* cup = tigetstr("cup");
  const bool addressable = cup && cup != reinterpret_cast<const char*>(-1);
  del_curterm(cur_term);
  if (!addressable)
    throw std::runtime_error(term_setting() +
                             " cannot place the cursor; qmprog needs a terminal that can (cup in terminfo)");
}

}  // namespace qm
