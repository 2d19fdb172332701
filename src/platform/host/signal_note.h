// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A text for standard error that a signal ending the process still gets
// out, after the terminal is given back: the records the programming log
// could not take, which would otherwise be lost with the process.

#include <atomic>
#include <string>

namespace qm {

class SignalNote {
 public:
  // Armed at once, before any cleanup the exit guard holds now, so that it
  // runs after them (the terminal restored first). Only a signal's ending
  // writes it: the other endings tell the note themselves.
  SignalNote();
  ~SignalNote();
  SignalNote(const SignalNote&) = delete;
  SignalNote& operator=(const SignalNote&) = delete;

  void set(const std::string& text);
  void write_in_signal() const;  // async-signal-safe

 private:
  // Two texts, so that a signal in the middle of a change finds the other
  // one whole.
  std::string texts_[2];
  std::atomic<int> shown_{0};
  int cleanup_ = -1;
};

}  // namespace qm
