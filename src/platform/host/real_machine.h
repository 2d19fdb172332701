// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The station's machine on Linux: the terminal, the real clock and the
// speaker behind one Platform, with the terminal given back and the speaker
// silenced however the process ends.

#include <functional>
#include <memory>
#include <string>

#include "platform/platform.h"

namespace qm {

class RealMachine {
 public:
  // Takes over the terminal; throws std::runtime_error with a clear text
  // when standard input or output is not a usable terminal. The station
  // reaches files through files.
  explicit RealMachine(FileSystem& files);
  // Restores the terminal and switches the speaker off.
  ~RealMachine();
  RealMachine(const RealMachine&) = delete;
  RealMachine& operator=(const RealMachine&) = delete;

  // Console (start-up attribute 0x07), terminal, real clock and speaker.
  // Its on_exit restores everything after the final screen is shown; the
  // process then ends with the status.
  Platform& platform();

  // Names the window after the station and its port, where the terminal
  // has a title ("qmprog: /dev/parport0").
  void set_title(const std::string& title);

  // Runs on every exit path, before the terminal is restored (e.g. to
  // release a printer port). Added cleanups run newest first; in_signal,
  // when given, is the form a signal handler runs (async-signal-safe).
  void add_cleanup(std::function<void()> fn, std::function<void()> in_signal = nullptr);

 private:
  struct Parts;
  std::unique_ptr<Parts> p_;
};

}  // namespace qm
