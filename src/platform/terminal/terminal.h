// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The real screen and keyboard: the terminal's own state (TerminalSession),
// the console model drawn on it (CursesDisplay) and its bytes read as BIOS
// key codes (TerminalInput), put together. Another console back-end
// replaces the piece that differs.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/display.h"
#include "platform/keyboard.h"

namespace qm {

class Terminal : public Display, public Keyboard {
 public:
  // Takes over the terminal on standard input and output (raw mode, no
  // echo) in the user's locale. Throws std::runtime_error, before anything
  // is drawn, when that is not a terminal or one that cannot place the
  // cursor.
  Terminal();
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Draws every cell the terminal can show, puts the hardware cursor on the
  // model's cursor, then sends what changed. Rows 1 to 24 are enough while
  // row 25 is blank; a smaller terminal shows a notice instead.
  void render(const Console& console) override;
  // True after a resize or a resume, until the next render repaints.
  bool needs_render() const override;
  // Rings after the screen shows everything written before the BEL.
  void bell() override;

  // Reads what the terminal has sent without waiting; the keys stay queued.
  bool key_waiting() override;
  // Blocks in the kernel. While the size notice shows, keys are dropped,
  // except F10, which ends the program.
  uint16_t read_key() override;
  // Reads what the terminal has sent into the key buffer, without waiting;
  // an end the terminal asks for waits for the next key read.
  void collect() override;

  // How the terminal asks to end the program: F10 while the size notice
  // shows, and a hung-up terminal (both with status 1). Without it F10 is
  // dropped there and a hang-up throws std::runtime_error.
  void on_end(std::function<void(int status)> end);
  // Runs before the process stops for job control (to silence a tone).
  void on_stop(std::function<void()> stop);

  // Names the window, where the terminal has a title; cleared on restore.
  void set_title(const std::string& title);

  // Gives the terminal back as it was; later calls do nothing.
  void restore();
  // The same with async-signal-safe calls only (saved modes, reset codes).
  void restore_in_signal() const;

  int tty_fd() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace qm
