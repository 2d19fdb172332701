// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A platform without a screen, keys or a speaker, for the operations that
// run around the station: the bus paces on its clock, the station value
// and the log stand on it, and the console is a model nobody looks at.

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/speaker.h"

namespace qm {

class NoKeys : public Keyboard {
 public:
  bool key_waiting() override { return false; }
  uint16_t read_key() override { throw KeyboardGone{}; }
};

class NoSound : public Speaker {
 public:
  void sound(unsigned) override {}
  void nosound() override {}
};

struct HeadlessPlatform {
  HeadlessPlatform(Clock& clock, FileSystem& files) : pf(console, keys, clock, speaker, files) {}
  HeadlessPlatform(const HeadlessPlatform&) = delete;
  HeadlessPlatform& operator=(const HeadlessPlatform&) = delete;

  Console console;
  NoKeys keys;
  NoSound speaker;
  Platform pf;
};

}  // namespace qm
