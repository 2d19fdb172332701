// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Job control, resizes and resumes as they arrive: the handlers only note
// them and wake a waiting key read through a pipe; the main thread takes
// them at its next render or key read. One set per process.

#include <signal.h>

#include <array>

namespace qm {

class JobSignals {
 public:
  // Opens the wake pipe; throws std::runtime_error when it cannot.
  JobSignals();
  // Closes the pipe.
  ~JobSignals();
  JobSignals(const JobSignals&) = delete;
  JobSignals& operator=(const JobSignals&) = delete;

  // Installed before the terminal library starts, which then leaves these
  // signals to us. A stop signal the parent ignores stays ignored.
  void catch_signals();
  // The handlers as they were before.
  void release();

  bool pending() const;
  // Each true once for every time its signal came, and clears it.
  bool take_stop();
  bool take_resume();
  bool take_resize();

  // Readable while a signal has woken it.
  int wake_fd() const;
  void drain() const;

 private:
  std::array<struct sigaction, 3> previous_{};
};

}  // namespace qm
