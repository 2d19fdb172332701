// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The terminal's bytes read as BIOS key codes, by the station's own decoder
// taught the terminal's key strings from terminfo. Waiting for a key blocks
// in the kernel.

#include <cstdint>
#include <functional>
#include <optional>

#include "platform/key_buffer.h"
#include "platform/keyboard.h"
#include "platform/keys/key_decoder.h"

namespace qm {

class KeyScreen;
class TerminalSession;

class TerminalInput : public Keyboard {
 public:
  // Reads the session's terminal; keys typed at the screen while it does
  // not take them are dropped.
  TerminalInput(TerminalSession& session, KeyScreen& screen);
  TerminalInput(const TerminalInput&) = delete;
  TerminalInput& operator=(const TerminalInput&) = delete;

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

 private:
  TerminalSession& session_;
  KeyScreen& screen_;
  std::optional<KeyDecoder> decoder_;
  KeyBuffer keys_;  // decoded keys: an escape sequence is one
  std::function<void(int)> end_;
  std::optional<int> end_status_;  // asked for by the terminal, not yet acted on
  bool gone_ = false;              // hung up

  void pump(bool wait);
  void accept(uint16_t key);
  void hung_up();
  // Ends the program when the terminal asked for it meanwhile.
  void end_if_asked();
};

}  // namespace qm
