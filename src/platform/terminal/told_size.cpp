// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/told_size.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "platform/console.h"

namespace qm {

namespace {

void set(const char* name, int value, std::optional<std::string>& previous) {
  // previous stays empty when the variable was not set, which put_back tells apart from an empty
  // value. The copy comes before setenv, which may invalidate the pointer.
  if (const char* v = std::getenv(name)) previous = v;
  setenv(name, std::to_string(value).c_str(), 1);
}

void put_back(const char* name, const std::optional<std::string>& previous) {
  if (previous)
    setenv(name, previous->c_str(), 1);
  else
    unsetenv(name);
}

}  // namespace

std::optional<std::pair<int, int>> window_size() {
  winsize ws{};
  // A terminal can answer with success and a size of zero, which counts as not known, just like
  // output that is no terminal.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return std::nullopt;
  return std::pair<int, int>{ws.ws_col, ws.ws_row};
}

// With the console's 80 columns, a terminal of 200 is told 81, while one of 60 is told its real
// 60.
int told_cols(int cols) { return std::min(cols, Console::kCols + 1); }
int told_rows(int rows) { return std::min(rows, Console::kRows + 1); }

SizeForStart::SizeForStart(std::optional<std::pair<int, int>> real) {
  if (!real) return;
  set("COLUMNS", told_cols(real->first), columns_);
  set("LINES", told_rows(real->second), lines_);
  active_ = true;
}

SizeForStart::~SizeForStart() {
  if (!active_) return;
  put_back("COLUMNS", columns_);
  put_back("LINES", lines_);
}

namespace {

int wake[2] = {-1, -1};
struct sigaction previous {};

constexpr char kResized = 'r';
constexpr char kEnd = 'e';

void on_resize(int) {
  // The signal may land between a failed call and the code that reads its errno, so write must not
  // leave its own there.
  const int saved = errno;
  const char b = kResized;
  ssize_t ignored = write(wake[1], &b, 1);
  (void)ignored;
  errno = saved;
}

}  // namespace

ResizeWatch::ResizeWatch(std::function<void()> resized) : resized_(std::move(resized)) {
  if (pipe2(wake, O_CLOEXEC) != 0) throw std::runtime_error("cannot create a pipe");
  // The handler never blocks: a full pipe already holds a resize to see.
  fcntl(wake[1], F_SETFL, O_NONBLOCK);
  thread_ = std::thread([this] {
    for (;;) {
      char b = 0;
      ssize_t n = read(wake[0], &b, 1);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || b == kEnd) return;
      resized_();
    }
  });
  struct sigaction sa {};
  sa.sa_handler = on_resize;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, &previous);
}

ResizeWatch::~ResizeWatch() {
  // The old handler goes back first, so that later resizes do not write to a pipe about to be
  // closed.
  sigaction(SIGWINCH, &previous, nullptr);
  // Blocking, so that the end is never lost to a pipe full of resizes.
  fcntl(wake[1], F_SETFL, 0);
  const char b = kEnd;
  ssize_t ignored = write(wake[1], &b, 1);
  (void)ignored;
  // The thread reads the bytes in order, so resizes queued before the end byte still call
  // resized_. The pipe is closed only once the thread no longer reads it.
  thread_.join();
  for (int& fd : wake) {
    close(fd);
    fd = -1;
  }
}

int output_columns() {
  auto size = window_size();
  return size ? size->first : 0;
}

}  // namespace qm
