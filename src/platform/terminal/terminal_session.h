// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The terminal's own state while the station has it: its modes, the
// terminal library's screen, job control and the window title, and how all
// of it is given back. The display draws on it; the key reader reads from
// it.

#include <functional>
#include <memory>
#include <string>

namespace qm {

class TerminalSession {
 public:
  // Takes over the terminal on standard input and output (raw mode, no
  // echo) in the user's locale. Throws std::runtime_error, before anything
  // is drawn, when that is not a terminal or one that cannot place the
  // cursor.
  TerminalSession();
  // Gives the terminal back.
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Until the terminal is given back.
  bool active() const;
  // The terminal's real size, which ncurses is told only up to 81x26.
  int cols() const;
  int rows() const;
  // The user's locale writes UTF-8.
  bool unicode() const;
  // Where the keys come from.
  int tty_fd() const;

  // Readable while a job-control signal has come; drain it once woken.
  int wake_fd() const;
  void drain_wake() const;
  bool signals_pending() const;
  // Job control, resizes and resumes, as the handlers left them. True when
  // one came: what the terminal shows is then unknown.
  bool take_signals();
  // Runs before the process stops for job control (to silence a tone).
  void on_stop(std::function<void()> stop);

  // Names the window, where the terminal has a title; cleared on restore.
  void set_title(const std::string& title);
  // Right after the terminal library has sent its output: the title, where
  // it changed.
  void after_update();

  // Gives the terminal back as it was; later calls do nothing.
  void restore();
  // The same with async-signal-safe calls only (saved modes, reset codes).
  void restore_in_signal() const;

 private:
  struct State;
  std::unique_ptr<State> s_;

  void stop_for_job_control();
};

}  // namespace qm
