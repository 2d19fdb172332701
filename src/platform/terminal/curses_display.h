// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The console model drawn on the terminal with ncursesw: code page 437 in
// the characters the terminal has, the 16 colours in its colours, and a
// notice in place of the screen while the terminal is too small.

#include <memory>

#include "platform/display.h"
#include "platform/terminal/key_screen.h"

namespace qm {

class TerminalSession;

class CursesDisplay : public Display, public KeyScreen {
 public:
  // Sets up the colours and the characters of the session's terminal.
  explicit CursesDisplay(TerminalSession& session);
  ~CursesDisplay() override;
  CursesDisplay(const CursesDisplay&) = delete;
  CursesDisplay& operator=(const CursesDisplay&) = delete;

  // Draws every cell the terminal can show, puts the hardware cursor on the
  // model's cursor, then sends what changed. Rows 1 to 24 are enough while
  // row 25 is blank; a smaller terminal shows a notice instead.
  void render(const Console& console) override;
  // True after a resize or a resume, until the next render repaints.
  bool needs_render() const override;
  // Rings after the screen shows everything written before the BEL.
  void bell() override;

  void redraw_if_lost() override;
  bool takes_keys() const override;

 private:
  struct State;
  std::unique_ptr<State> s_;

  void show_notice(int needed_rows);
};

}  // namespace qm
