// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/job_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace qm {

namespace {

// Set by the signal handlers, taken by the main thread at its next render
// or key read; the pipe wakes a key read that is waiting in poll.
volatile sig_atomic_t stop_requested = 0;
volatile sig_atomic_t continued = 0;
volatile sig_atomic_t resized = 0;
int wake_pipe[2] = {-1, -1};

void on_job_signal(int sig) {
  // write() below may change errno, and the interrupted code may not have read its own yet.
  const int saved = errno;
  if (sig == SIGTSTP) stop_requested = 1;
  if (sig == SIGCONT) continued = 1;
  if (sig == SIGWINCH) resized = 1;
  if (wake_pipe[1] >= 0) {
    const char b = 0;
    // The pipe is non-blocking: when full, this write fails at once, and the bytes already in it
    // keep wake_fd() readable.
    ssize_t ignored = write(wake_pipe[1], &b, 1);
    (void)ignored;
  }
  errno = saved;
}

constexpr int kJobSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};

bool take(volatile sig_atomic_t& flag) {
  if (!flag) return false;
  // Several arrivals before this count as one; one after it sets the flag again for the next take.
  flag = 0;
  return true;
}

}  // namespace

JobSignals::JobSignals() {
  if (pipe2(wake_pipe, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("cannot create a pipe");
}

JobSignals::~JobSignals() {
  for (int& fd : wake_pipe) {
    if (fd >= 0) close(fd);
    // A handler that runs later sees -1 and skips the write.
    fd = -1;
  }
}

void JobSignals::catch_signals() {
  for (size_t i = 0; i < previous_.size(); ++i) {
    const int sig = kJobSignals[i];
    sigaction(sig, nullptr, &previous_[i]);
    // Skipped only after its old action is saved, so release() can restore all three alike.
    if (sig == SIGTSTP && previous_[i].sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = on_job_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(sig, &sa, nullptr);
  }
}

void JobSignals::release() {
  // Relies on catch_signals() having filled previous_; its zeroed entries would set the default
  // actions.
  for (size_t i = 0; i < previous_.size(); ++i) sigaction(kJobSignals[i], &previous_[i], nullptr);
}

bool JobSignals::pending() const { return stop_requested || continued || resized; }

bool JobSignals::take_stop() { return take(stop_requested); }

bool JobSignals::take_resume() { return take(continued); }

bool JobSignals::take_resize() { return take(resized); }

int JobSignals::wake_fd() const { return wake_pipe[0]; }

void JobSignals::drain() const {
  char buf[64];
  // Ends when the empty pipe gives -1 (EAGAIN); a blocking one would hang here. The flags stay
  // set.
  while (read(wake_pipe[0], buf, sizeof buf) > 0) {
  }
}

}  // namespace qm
