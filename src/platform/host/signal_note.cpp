// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/signal_note.h"

#include <unistd.h>

#include <cerrno>

#include "platform/host/exit_guard.h"

namespace qm {

// Registers an exit-guard cleanup whose ordinary form does nothing and whose signal form writes
// the text last published by set(), continuing after short writes.
SignalNote::SignalNote() {
  cleanup_ = ExitGuard::instance().add([] {}, [this] { write_in_signal(); });
}

SignalNote::~SignalNote() { ExitGuard::instance().remove(cleanup_); }

void SignalNote::set(const std::string& text) {
  // Fill the slot not on show before publishing its index; reversed, a signal could read a
  // half-changed string.
  int next = 1 - shown_.load();
  texts_[next] = text;
  shown_.store(next);
}

void SignalNote::write_in_signal() const {
  const std::string& text = texts_[shown_.load()];
  const char* at = text.data();
  size_t left = text.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, at, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    at += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace qm
