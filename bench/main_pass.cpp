// SPDX-License-Identifier: GPL-2.0-or-later
// Cost of one pass of the main loop (clear, main screen, frame, help, one
// cursor key) on the virtual platform, and how many cells a terminal would
// have to rewrite between the screens of two passes.

#include <chrono>
#include <cstdio>

#include "control/main_loop.h"
#include "doubles/recording_speaker.h"
#include "doubles/scripted_keyboard.h"
#include "doubles/virtual_clock.h"
#include "platform/console.h"
#include "platform/host/posix_file_system.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "platform/speaker.h"

namespace {

int changed_cells(const qm::Console& a, const qm::Console& b) {
  int n = 0;
  for (int y = 1; y <= qm::Console::kRows; ++y)
    for (int x = 1; x <= qm::Console::kCols; ++x) n += !(a.cell(x, y) == b.cell(x, y));
  return n;
}

}  // namespace

int main() {
  qm::VirtualClock clock;
  qm::RecordingSpeaker speaker(clock);
  qm::ScriptedKeyboard keys;
  qm::Console console(0x07);
  qm::PosixFileSystem files;
  qm::Platform pf(console, keys, clock, speaker, files);
  qm::Station st(pf);

  constexpr int kPasses = 200000;
  for (int i = 0; i < kPasses; ++i) keys.press(i % 2 ? qm::key::kLeft : qm::key::kRight);
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kPasses; ++i) qm::main_pass(st);
  std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
  std::printf("main pass: %.2f us per pass (%d passes)\n", spent.count() / kPasses, kPasses);

  // Two passes that end alike (same item, same refused key).
  keys.press(qm::key::kEsc);
  keys.press(qm::key::kEsc);
  qm::main_pass(st);
  qm::Console before = console;
  qm::main_pass(st);
  std::printf("cells changed between two passes on the same item: %d\n", changed_cells(before, console));
  keys.press(qm::key::kRight);
  qm::main_pass(st);
  before = console;
  keys.press(qm::key::kRight);
  qm::main_pass(st);
  std::printf("cells changed after a cursor move: %d\n", changed_cells(before, console));
  return 0;
}
