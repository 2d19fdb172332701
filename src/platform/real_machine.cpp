#include "platform/real_machine.h"

#include <vector>

#include "platform/exit_guard.h"
#include "platform/real_clock.h"
#include "platform/real_speaker.h"
#include "platform/terminal.h"

namespace qm {

struct RealMachine::Parts {
  Console console{0x07};
  Terminal terminal;
  RealClock clock;
  RealSpeaker speaker{terminal.tty_fd(), terminal};
  Platform platform{console, terminal, clock, speaker, &terminal};
  std::vector<int> cleanups;  // ids in the exit guard
};

RealMachine::RealMachine() {
  ExitGuard& guard = ExitGuard::instance();
  // Handlers first, so a signal during start-up already finds them.
  guard.install();
  p_ = std::make_unique<Parts>();
  Terminal& term = p_->terminal;
  RealSpeaker& spk = p_->speaker;
  // Restored last: anything released later can still be reported on it.
  p_->cleanups.push_back(
      guard.add([&term] { term.restore(); }, [&term] { term.restore_in_signal(); }));
  p_->cleanups.push_back(guard.add([&spk] { spk.nosound(); }, [&spk] { spk.silence(); }));
  // Platform::exit has shown the final screen before it calls this.
  p_->platform.on_exit = [&guard](int) { guard.run_all(); };
}

RealMachine::~RealMachine() {
  ExitGuard& guard = ExitGuard::instance();
  guard.run_all();
  for (int id : p_->cleanups) guard.remove(id);
}

Platform& RealMachine::platform() { return p_->platform; }

void RealMachine::add_cleanup(std::function<void()> fn) {
  p_->cleanups.push_back(ExitGuard::instance().add(std::move(fn)));
}

}  // namespace qm
