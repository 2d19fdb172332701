// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/real_machine.h"

#include <vector>

#include "platform/host/exit_guard.h"
#include "platform/host/real_clock.h"
#include "platform/host/real_speaker.h"
#include "platform/terminal/terminal.h"

namespace qm {

struct RealMachine::Parts {
  explicit Parts(FileSystem& files) : platform{console, terminal, clock, speaker, files, &terminal} {}
  Console console{0x07};
  Terminal terminal;
  RealClock clock;
  RealSpeaker speaker{terminal.tty_fd(), terminal};
  Platform platform;
  std::vector<int> cleanups;  // ids in the exit guard
};

RealMachine::RealMachine(FileSystem& files) {
  ExitGuard& guard = ExitGuard::instance();
  // Handlers first, so a signal during start-up already finds them.
  guard.install();
  p_ = std::make_unique<Parts>(files);
  Terminal& term = p_->terminal;
  RealSpeaker& spk = p_->speaker;
  // Restored last: anything released later can still be reported on it.
  p_->cleanups.push_back(
      guard.add([&term] { term.restore(); }, [&term] { term.restore_in_signal(); }));
  p_->cleanups.push_back(guard.add([&spk] { spk.nosound(); }, [&spk] { spk.silence(); }));
  // Platform::exit has shown the final screen before it calls this.
  Platform& pf = p_->platform;
  pf.on_exit = [&guard](int) { guard.run_all(); };
  pf.on_hold_terminating_signals = [&guard] { guard.hold_terminating_signals(); };
  // A held signal ends the station as F10 does, less the final screen:
  // everything restored and what the station leaves on standard error
  // (records the log could not take) told, then the signal's own end.
  pf.on_release_terminating_signals = [&guard, &pf] {
    guard.release_terminating_signals([&pf] {
      if (pf.on_exit) pf.on_exit(1);
    });
  };
  // The terminal's way out (F10 over the size notice, a hang-up) ends the
  // program as F10 does on the main screen.
  term.on_end([&pf](int status) { pf.end_station(status); });
  // A stopped process must not keep a tone sounding.
  term.on_stop([&spk] { spk.silence(); });
}

RealMachine::~RealMachine() {
  ExitGuard& guard = ExitGuard::instance();
  guard.run_all();
  for (int id : p_->cleanups) guard.remove(id);
}

Platform& RealMachine::platform() { return p_->platform; }

void RealMachine::set_title(const std::string& title) { p_->terminal.set_title(title); }

void RealMachine::add_cleanup(std::function<void()> fn, std::function<void()> in_signal) {
  p_->cleanups.push_back(ExitGuard::instance().add(std::move(fn), std::move(in_signal)));
}

}  // namespace qm
