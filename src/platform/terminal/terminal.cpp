// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/terminal.h"

#include "platform/terminal/curses_display.h"
#include "platform/terminal/terminal_input.h"
#include "platform/terminal/terminal_session.h"

namespace qm {

// Forwards each screen and keyboard call to one of three parts that share a single terminal
// session. Member order matters: the display and the input take the session by reference, so it is
// built first and destroyed last. The input also asks the display whether keys count at the
// moment.
struct Terminal::State {
  TerminalSession session;
  CursesDisplay display{session};
  TerminalInput input{session, display};
};

Terminal::Terminal() : s_(std::make_unique<State>()) {
  // The buffer is the input's; who is told of a full one is set on us.
  s_->input.on_full = [this] {
    // Looked up at each call, so a handler set after construction is still found; with none set,
    // nothing is reported.
    if (on_full) on_full();
  };
}

// Runs while all three parts still exist; the session's own destructor then finds it inactive and
// does nothing more.
Terminal::~Terminal() { restore(); }

int Terminal::tty_fd() const { return s_->session.tty_fd(); }

void Terminal::on_end(std::function<void(int)> end) { s_->input.on_end(std::move(end)); }

void Terminal::on_stop(std::function<void()> stop) { s_->session.on_stop(std::move(stop)); }

void Terminal::set_title(const std::string& title) { s_->session.set_title(title); }

void Terminal::restore() { s_->session.restore(); }

void Terminal::restore_in_signal() const { s_->session.restore_in_signal(); }

void Terminal::render(const Console& console) { s_->display.render(console); }

bool Terminal::needs_render() const { return s_->display.needs_render(); }

void Terminal::bell() { s_->display.bell(); }

bool Terminal::key_waiting() { return s_->input.key_waiting(); }

uint16_t Terminal::read_key() { return s_->input.read_key(); }

void Terminal::collect() { s_->input.collect(); }

}  // namespace qm
