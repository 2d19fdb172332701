// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/terminal_session.h"

#include <curses.h>
#include <langinfo.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/host/job_signals.h"
#include "platform/terminal/terminal_check.h"
#include "platform/terminal/terminal_title.h"
#include "platform/terminal/terminfo_string.h"
#include "platform/terminal/told_size.h"
#include "platform/terminal/window_title.h"

namespace qm {

namespace {
bool utf8_locale() { return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0; }
}  // namespace

struct TerminalSession::State {
  SCREEN* screen = nullptr;
  termios saved{};
  JobSignals signals;
  bool active = false;
  bool unicode = true;
  // Attributes off, cursor shown, title cleared, normal screen back.
  std::string reset_caps;
  char reset[512] = {};
  size_t reset_len = 0;
  WindowTitle title;
  std::function<void()> stop;
  int cols = 0, rows = 0;  // the terminal's real size; ncurses is told at most 81x26

  void set_reset() {
    const std::string all = title.reset_codes() + reset_caps;
    reset_len = 0;  // a signal meanwhile sends nothing rather than half
    const size_t n = std::min(all.size(), sizeof reset);
    std::memcpy(reset, all.data(), n);
    reset_len = n;
  }
};

TerminalSession::TerminalSession() : s_(std::make_unique<State>()) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
    throw std::runtime_error("standard input and output must both be a terminal");
  std::setlocale(LC_CTYPE, "");  // the user's, as it is
  s_->unicode = utf8_locale();
  require_cursor_addressing();

  s_->signals.catch_signals();
  tcgetattr(STDIN_FILENO, &s_->saved);
  const std::optional<std::pair<int, int>> real = window_size();
  {
    SizeForStart told(real);
    s_->screen = newterm(nullptr, stdout, stdin);
  }
  if (!s_->screen) {
    s_->signals.release();
    throw std::runtime_error("cannot drive the terminal " + term_setting());
  }
  set_term(s_->screen);
  s_->active = true;
  s_->cols = real ? real->first : COLS;
  s_->rows = real ? real->second : LINES;

  raw();  // Ctrl-C, Ctrl-S, Ctrl-Z are keys, as on the PC console
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  curs_set(1);
  // All eight bits of every byte: the locale's characters and stray bytes
  // alike are keys.
  termios t{};
  if (tcgetattr(STDIN_FILENO, &t) == 0) {
    t.c_iflag &= ~static_cast<tcflag_t>(ISTRIP);
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
    def_prog_mode();
  }

  const char* term = std::getenv("TERM");
  s_->title = WindowTitle(
      title_codes(term ? term : "", terminfo_string("tsl"), terminfo_string("fsl"), terminfo_string("dsl")));
  for (const char* c : {"sgr0", "cnorm", "rmcup"}) s_->reset_caps += terminfo_string(c);
  s_->set_reset();
}

TerminalSession::~TerminalSession() { restore(); }

int TerminalSession::cols() const { return s_->cols; }
int TerminalSession::rows() const { return s_->rows; }

bool TerminalSession::active() const { return s_->active; }

bool TerminalSession::unicode() const { return s_->unicode; }

int TerminalSession::tty_fd() const { return STDIN_FILENO; }

int TerminalSession::wake_fd() const { return s_->signals.wake_fd(); }

void TerminalSession::drain_wake() const { s_->signals.drain(); }

bool TerminalSession::signals_pending() const { return s_->signals.pending(); }

void TerminalSession::on_stop(std::function<void()> stop) { s_->stop = std::move(stop); }

void TerminalSession::set_title(const std::string& title) {
  if (s_->title.set(title)) s_->set_reset();
}

void TerminalSession::after_update() {
  if (s_->title.pending()) s_->title.write(STDOUT_FILENO);
}

void TerminalSession::restore() {
  if (!s_->active) return;
  s_->active = false;
  s_->title.give_back(STDOUT_FILENO);
  endwin();
  std::fflush(stdout);
  s_->signals.release();
}

void TerminalSession::restore_in_signal() const {
  if (!s_->active) return;
  s_->active = false;
  ssize_t ignored = write(STDOUT_FILENO, s_->reset, s_->reset_len);
  (void)ignored;
  tcsetattr(STDIN_FILENO, TCSANOW, &s_->saved);
}

bool TerminalSession::take_signals() {
  if (!s_->signals.pending()) return false;
  s_->signals.drain();
  if (s_->signals.take_stop()) stop_for_job_control();
  if (s_->signals.take_resume()) {
    // Whoever had the terminal meanwhile may have changed its modes.
    reset_prog_mode();
  }
  if (s_->signals.take_resize()) {
    if (const std::optional<std::pair<int, int>> real = window_size()) {
      s_->cols = real->first;
      s_->rows = real->second;
      resize_term(told_rows(s_->rows), told_cols(s_->cols));
    }
  }
  return true;
}

// The terminal goes back to the shell as it was, the process stops, and on
// SIGCONT the raw mode returns; the next render repaints everything. Keys
// typed after the resume stay in the kernel's queue for the next read.
void TerminalSession::stop_for_job_control() {
  if (s_->stop) s_->stop();
  s_->title.give_back(STDOUT_FILENO);
  endwin();
  struct sigaction dfl {}, ours {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &ours);
  raise(SIGTSTP);  // the kernel discards it in an orphaned process group
  sigaction(SIGTSTP, &ours, nullptr);
  reset_prog_mode();
  s_->title.show_again();
}

}  // namespace qm
