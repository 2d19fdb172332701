// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A station on the virtual platform: scripted keys, virtual clock, recording
// speaker and display, and a folder of its own as the working folder, so
// that relative names never reach the test program's. Tests drive it and
// read what a user would see.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "doubles/recording_speaker.h"
#include "doubles/scripted_keyboard.h"
#include "doubles/virtual_clock.h"
#include "platform/platform.h"
#include "station/station.h"
#include "support/temp_dir.h"
#include "support/test_files.h"

namespace qm::test {

// Thrown by the station's exit in tests.
struct StationExit {
  int status;
};

class RecordingDisplay : public Display {
 public:
  explicit RecordingDisplay(const Clock& clock) : clock_(clock) {}
  void render(const Console&) override { ++renders; }
  void bell() override { bells.push_back(clock_.now()); }
  int renders = 0;
  std::vector<std::chrono::nanoseconds> bells;

 private:
  const Clock& clock_;
};

struct Rig {
  Rig();

  VirtualClock clock;
  RecordingSpeaker speaker{clock};
  ScriptedKeyboard keys;
  RecordingDisplay display{clock};
  Console console{0x07};
  TempDir dir;
  TestFiles files{dir.path.string()};
  Platform pf{console, keys, clock, speaker, files, &display};
  Station st{pf};

  // Runs f until it returns, the key script is used up, or the station
  // exits; returns the exit status, or -1 when it did not exit.
  int run(const std::function<void()>& f);

  // Screen: 1-based column and row, as the station addresses them.
  std::string text(int x, int y, int len) const { return console.text(x, y, len); }
  std::string row(int y) const { return console.row(y); }
  uint8_t attr(int x, int y) const { return console.cell(x, y).attr; }
  uint8_t ch(int x, int y) const { return console.cell(x, y).ch; }
  // True when columns x..x+len-1 of row y all have attribute a.
  bool attr_run(int x, int y, int len, uint8_t a) const;

  // Virtual time in milliseconds since the rig was made.
  double now_ms() const { return std::chrono::duration<double, std::milli>(clock.now()).count(); }
  // Speaker events as (ms, hz) pairs, hz 0 for off.
  std::vector<std::pair<double, unsigned>> tones() const;
  std::vector<double> bell_ms() const;
};

// The error beep as tones() gives it: two 200 ms tones of 1000 Hz, 300 ms
// apart, from t0.
inline std::vector<std::pair<double, unsigned>> error_beep_at(double t0) {
  return {{t0, 1000}, {t0 + 200, 0}, {t0 + 500, 1000}, {t0 + 700, 0}};
}

}  // namespace qm::test
