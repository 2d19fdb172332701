// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/tty_prompt.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/host/exit_guard.h"

namespace qm {

namespace {

// The terminal's modes as found, put back on every path out: the normal
// one, and a signal that ends the process while echo is off.
class EchoOff {
 public:
  explicit EchoOff(int fd) : fd_(fd) {
    if (::tcgetattr(fd, &was_) != 0) return;
    have_modes_ = true;
    guard_ = ExitGuard::instance().add([this] { restore(); });
    struct termios quiet = was_;
    quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
    quiet.c_lflag |= ICANON;
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  ~EchoOff() {
    if (!have_modes_) return;
    ExitGuard::instance().remove(guard_);
    restore();
  }
  EchoOff(const EchoOff&) = delete;
  EchoOff& operator=(const EchoOff&) = delete;

 private:
  void restore() { ::tcsetattr(fd_, TCSAFLUSH, &was_); }  // async-signal-safe
  int fd_;
  struct termios was_ {};
  bool have_modes_ = false;
  int guard_ = -1;
};

// While it lives the held signals come only inside ppoll, so that one that
// comes before the wait still cuts the wait short.
class HeldSignalsBlocked {
 public:
  HeldSignalsBlocked() {
    sigset_t held;
    sigemptyset(&held);
    for (int sig : {SIGHUP, SIGTERM, SIGINT}) sigaddset(&held, sig);
    pthread_sigmask(SIG_BLOCK, &held, &previous_);
  }
  ~HeldSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  HeldSignalsBlocked(const HeldSignalsBlocked&) = delete;
  HeldSignalsBlocked& operator=(const HeldSignalsBlocked&) = delete;
  const sigset_t& previous() const { return previous_; }

 private:
  sigset_t previous_;
};

enum class Typed { line, ended, stopped };

// One line from fd into line, or why not: the input ended, or a
// terminating signal waits for the release.
Typed read_line(int fd, std::string& line) {
  HeldSignalsBlocked blocked;
  for (;;) {
    if (ExitGuard::instance().signal_waiting()) return Typed::stopped;
    struct pollfd p {fd, POLLIN, 0};
    int ready = ::ppoll(&p, 1, nullptr, &blocked.previous());
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Typed::ended;
    char c = 0;
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Typed::ended;
    if (c == '\n') return Typed::line;
    line += c;
  }
}

}  // namespace

// Tests descriptors for being terminals and reads a line from /dev/tty itself, so redirected
// standard input or output does not affect the prompt.
bool is_terminal(int fd) { return ::isatty(fd) == 1; }

std::optional<std::string> ask_without_echo(const std::string& prompt, std::string& failure) {
  int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    failure = std::string("no terminal to ask on: ") + std::strerror(errno);
    return std::nullopt;
  }
  std::string line;
  Typed typed;
  {
    EchoOff quiet(fd);
    (void)!::write(fd, prompt.data(), prompt.size());
    typed = read_line(fd, line);
  }
  (void)!::write(fd, "\n", 1);
  ::close(fd);
  // Held while the command runs so that pagers under way finish; here
  // nothing is under way, and nothing is to be read or written.
  if (typed == Typed::stopped) {
    ExitGuard::instance().release_terminating_signals();
    failure = "stopped by a signal";
    return std::nullopt;
  }
  if (typed == Typed::ended && line.empty()) {
    failure = "no password typed";
    return std::nullopt;
  }
  return line;
}

bool wait_for_enter() {
  std::string line;
  Typed typed = read_line(STDIN_FILENO, line);
  if (typed == Typed::stopped) ExitGuard::instance().release_terminating_signals();
  return typed == Typed::line;
}

}  // namespace qm
