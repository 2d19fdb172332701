// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>

namespace qm {

Platform::Platform(Console& console, Keyboard& keys, Clock& clk, Speaker& spk, FileSystem& files, Display* disp)
    : con(console), keyboard(keys), clock(clk), speaker(spk), display(disp), fs(&files) {
  con.on_bell = [this] {
    if (display) display->bell();
  };
  keyboard.on_full = [this] {
    if (display) display->bell();
  };
}

void Platform::present() {
  if (!display || (con.generation() == shown_generation_ && !display->needs_render())) return;
  display->render(con);
  shown_generation_ = con.generation();
}

void Platform::delay(unsigned ms) {
  present();
  keyboard.collect();
  clock.delay(ms);
}

bool Platform::key_waiting() {
  present();
  return keyboard.key_waiting();
}

uint16_t Platform::read_key() {
  present();
  // A scan code that a character read left behind belongs to a key already
  // answered; it must not turn up as a character in a later entry.
  pending_scan_ = -1;
  return keyboard.read_key();
}

int Platform::getch() {
  if (pending_scan_ >= 0) {
    int scan = pending_scan_;
    pending_scan_ = -1;
    return scan;
  }
  present();
  uint16_t k = keyboard.read_key();
  int ch = k & 0xFF;
  if (ch == 0) pending_scan_ = k >> 8;
  return ch;
}

void Platform::exit(int status, std::string_view note) {
  present();
  if (on_exit) on_exit(status);
  if (!note.empty()) std::fprintf(stderr, "%.*s\n", static_cast<int>(note.size()), note.data());
  std::exit(status);
}

void Platform::end_station(int status, std::string_view note) {
  normvideo();
  clrscr();
  exit(status, note);
}

}  // namespace qm
