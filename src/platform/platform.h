// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Everything the station reaches of its machine, behind one value.

#include <array>
#include <cstdint>
#include <functional>
#include <string_view>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/cradle/printer_port.h"
#include "platform/cradle_port.h"
#include "platform/display.h"
#include "platform/file_system.h"
#include "platform/keyboard.h"
#include "platform/speaker.h"

namespace qm {

class Platform {
 public:
  // files is the machine's file system, or a test's own folder.
  Platform(Console& console, Keyboard& keyboard, Clock& clock, Speaker& speaker, FileSystem& files,
           Display* display = nullptr);
  Platform(const Platform&) = delete;
  Platform& operator=(const Platform&) = delete;

  Console& con;
  Keyboard& keyboard;
  Clock& clock;
  Speaker& speaker;
  Display* display;

  // The station's first and second printer ports, as the BIOS would list
  // them; a null entry is a port the machine does not have.
  std::array<CradlePort*, 2> lpt{};

  // Files by name; a test may put in another.
  FileSystem* fs;

  // Ends the process. Tests install a handler that throws instead.
  std::function<void(int status)> on_exit;

  // Around a transfer and its record: a hang-up or a terminating signal
  // waits until the release instead of cutting the transfer; the machine
  // acts on it then. Neither is set on a machine without signals.
  std::function<void()> on_hold_terminating_signals;
  std::function<void()> on_release_terminating_signals;
  void hold_terminating_signals() {
    if (on_hold_terminating_signals) on_hold_terminating_signals();
  }
  void release_terminating_signals() {
    if (on_release_terminating_signals) on_release_terminating_signals();
  }

  // Console shorthands.
  void clrscr() { con.clrscr(); }
  void gotoxy(int x, int y) { con.gotoxy(x, y); }
  int wherex() const { return con.wherex(); }
  int wherey() const { return con.wherey(); }
  void textattr(uint8_t attr) { con.textattr(attr); }
  void normvideo() { con.normvideo(); }
  void cputs(std::string_view text) { con.cputs(text); }
  void plain_write(std::string_view text) { con.plain_write(text); }
  void plain_char(uint8_t ch) { con.plain_char(ch); }

  // Blocking points: each shows the screen first, so a person always sees
  // what the model holds.
  void delay(unsigned ms);
  bool key_waiting();
  uint16_t read_key();
  // Character read without echo: a key without a character gives 0, and its
  // scan code at the next call.
  int getch();

  void sound(unsigned hz) { speaker.sound(hz); }
  void nosound() { speaker.nosound(); }

  // Draws the model now if it changed since the last time, or the display
  // asks for it.
  void present();

  // note, when given, goes to standard error once the screen is given back.
  [[noreturn]] void exit(int status, std::string_view note = {});
  // The station's way out (F10, a refused login, a closed terminal): the
  // screen left cleared in normal video, then exit.
  [[noreturn]] void end_station(int status, std::string_view note = {});

 private:
  int pending_scan_ = -1;
  uint64_t shown_generation_ = ~uint64_t{0};
};

}  // namespace qm
