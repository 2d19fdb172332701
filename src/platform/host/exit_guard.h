// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// One place for what must be undone however the process ends: a normal
// return, std::exit, any signal whose default is to end the process, or
// std::terminate. A terminal left raw, a speaker left sounding or a
// temporary file left behind is the fault this guards against.

#include <functional>

namespace qm {

class ExitGuard {
 public:
  using Cleanup = std::function<void()>;

  static ExitGuard& instance();

  // Installs the atexit, terminate and signal handlers; later calls do nothing.
  void install();

  // Registers a cleanup; the most recent runs first. in_signal, when given,
  // is the form used inside a signal handler (async-signal-safe calls only);
  // without it the normal form runs there too. Returns an id for remove().
  int add(Cleanup normal, Cleanup in_signal = nullptr);
  // Takes the cleanup away; where a handler on another thread is running
  // it, waits until it is done, so that its captures outlive it.
  void remove(int id);

  // Runs every registered cleanup not run yet, newest first.
  void run_all();
  // The same from a signal handler.
  void run_all_in_signal();

  // While held, a hang-up, SIGTERM or SIGINT does not end the process but
  // waits for the release, which then ends it of that signal. Another
  // terminating signal meanwhile (a repeated hang-up aside: a closed
  // window sends two) ends it at once, as without the hold.
  void hold_terminating_signals();
  // When a held signal waits, before_end runs first (in the main code, not
  // a handler: it may write files and restore the terminal), then the
  // process ends of that signal.
  void release_terminating_signals(const std::function<void()>& before_end = nullptr);
  // The signal that waits for the release, 0 while none does.
  int signal_waiting() const;

 private:
  ExitGuard() = default;
  void run(bool in_signal);
};

// Holds back, while it lives, the signals whose handlers run the cleanups,
// so that a cleanup and what it undoes come into being together.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  alignas(8) unsigned char previous_[128];  // the signal mask it found
};

}  // namespace qm
