#pragma once
// The real screen and keyboard: the console model drawn on a terminal with
// ncursesw, and terminal keys read as BIOS key codes.

#include <cstdint>
#include <memory>

#include "platform/display.h"
#include "platform/keyboard.h"

namespace qm {

class Terminal : public Display, public Keyboard {
 public:
  // Takes over the terminal on standard input and output (raw mode, no echo,
  // keypad). Throws std::runtime_error when that is not a usable terminal.
  Terminal();
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Draws every cell, puts the hardware cursor on the model's cursor, then
  // sends what changed. A terminal below 80x25 shows a notice instead.
  void render(const Console& console) override;
  // Rings after the screen shows everything written before the BEL.
  void bell() override;

  bool key_waiting() override;
  // Blocks in the kernel. While the terminal is too small it waits until
  // it is big enough again, dropping the keys typed meanwhile.
  uint16_t read_key() override;

  // Gives the terminal back as it was; later calls do nothing.
  void restore();
  // The same with async-signal-safe calls only (saved modes, reset codes).
  void restore_in_signal() const;

  int tty_fd() const;

 private:
  struct State;
  std::unique_ptr<State> s_;

  bool big_enough() const;
  void show_too_small();
  bool take(bool wait);
  bool drop_unknown_sequence();
  void on_resize();
};

}  // namespace qm
