// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/tty_prompt.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qm {

// Tests descriptors for being terminals and reads a line from /dev/tty itself, so redirected
// standard input or output does not affect the prompt.
bool is_terminal(int fd) { return ::isatty(fd) == 1; }

std::optional<std::string> ask_without_echo(const std::string& prompt, std::string& failure) {
  int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    failure = std::string("no terminal to ask on: ") + std::strerror(errno);
    return std::nullopt;
  }
  struct termios was {};
  bool have_modes = ::tcgetattr(fd, &was) == 0;
  if (have_modes) {
    struct termios quiet = was;
    // ECHONL goes too: in canonical mode it would echo the newline even with ECHO off.
    quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHONL));
    quiet.c_lflag |= ICANON;
    ::tcsetattr(fd, TCSAFLUSH, &quiet);
  }
  (void)!::write(fd, prompt.data(), prompt.size());
  std::string line;
  bool ended = false;
  for (;;) {
    char c = 0;
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    if (c == '\n') {
      ended = true;
      break;
    }
    line += c;
  }
  if (have_modes) ::tcsetattr(fd, TCSAFLUSH, &was);
  (void)!::write(fd, "\n", 1);
  ::close(fd);
  // Enter alone is a valid empty answer; end of input or a read error fails only when nothing was
  // typed before it.
  if (!ended && line.empty()) {
    failure = "no password typed";
    return std::nullopt;
  }
  return line;
}

}  // namespace qm
