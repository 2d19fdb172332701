// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/terminal_input.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cwchar>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/terminal/key_screen.h"
#include "platform/terminal/terminal_session.h"
#include "platform/terminal/terminfo_string.h"

namespace qm {

namespace {
constexpr unsigned kEscDelayMs = 25;  // ESC alone against the start of a key sequence

uint64_t now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1'000'000;
}

// The terminal's own key strings, where terminfo has them.
struct TerminfoKey {
  const char* cap;
  uint16_t key;
};
constexpr TerminfoKey kTerminfoKeys[] = {
    {"kf1", key::kF1},     {"kf2", key::kF2},       {"kf3", key::kF3},     {"kf4", key::kF4},
    {"kf5", key::kF5},     {"kf6", key::kF6},       {"kf7", key::kF7},     {"kf8", key::kF8},
    {"kf9", key::kF9},     {"kf10", key::kF10},     {"kf11", 0x8500},      {"kf12", 0x8600},
    {"kcuu1", key::kUp},   {"kcud1", key::kDown},   {"kcub1", key::kLeft}, {"kcuf1", key::kRight},
    {"khome", key::kHome}, {"kend", key::kEnd},     {"kpp", key::kPgUp},   {"knp", key::kPgDn},
    {"kich1", key::kIns},  {"kdch1", key::kDel},    {"kcbt", 0x0F00},      {"kent", key::kEnter},
    {"ka1", key::kHome},   {"ka3", key::kPgUp},     {"kb2", 0x4C00},       {"kc1", key::kEnd},
    {"kc3", key::kPgDn},
};

// A byte from 0x80 up as the locale's character set has it, 0 when it has
// none.
char32_t locale_byte(uint8_t byte) {
  const wint_t w = btowc(byte);
  return w == WEOF ? 0 : static_cast<char32_t>(w);
}

int esc_delay_ms() {
  if (const char* e = std::getenv("ESCDELAY")) {
    const int v = std::atoi(e);
    if (v > 0 && v <= 10000) return v;
  }
  return kEscDelayMs;
}
}  // namespace

TerminalInput::TerminalInput(TerminalSession& session, KeyScreen& screen) : session_(session), screen_(screen) {
  if (session.unicode())
    decoder_.emplace(KeyDecoder::Encoding::utf8, KeyDecoder::ByteToUnicode{}, esc_delay_ms());
  else
    decoder_.emplace(KeyDecoder::Encoding::single_byte, locale_byte, esc_delay_ms());
  for (const TerminfoKey& k : kTerminfoKeys)
    if (const std::string seq = terminfo_string(k.cap); !seq.empty()) decoder_->add_sequence(seq, k.key);
}

void TerminalInput::on_end(std::function<void(int)> end) { end_ = std::move(end); }

// A key typed while the size notice shows is dropped, except F10, which
// ends the program as it does on the main screen.
void TerminalInput::accept(uint16_t k) {
  if (screen_.takes_keys()) {
    if (keys_.add(k) && on_full) on_full();
  } else if (k == key::kF10 && end_) {
    end_status_ = 1;
  }
}

// A hung-up terminal reads as an endless end of file; with SIGHUP ignored
// (nohup) waiting for a key would spin for ever. The key reads tell the
// station, which ends through its exit path, so the port is released and
// the speaker silenced.
void TerminalInput::hung_up() { gone_ = true; }

// Reads what the terminal has sent. With wait, first blocks until it sends
// something, a signal arrives or a pending escape sequence is due, and
// returns after that one wake-up; without, reads until nothing is left.
void TerminalInput::pump(bool wait) {
  const int tty = session_.tty_fd();
  std::vector<uint16_t> out;
  for (;;) {
    screen_.redraw_if_lost();
    int timeout = wait ? -1 : 0;
    if (const std::optional<uint64_t> due = decoder_->deadline(); due && wait) {
      const uint64_t now = now_ms();
      timeout = *due > now ? static_cast<int>(std::min<uint64_t>(*due - now, INT_MAX)) : 0;
    }
    pollfd fds[2] = {{tty, POLLIN, 0}, {session_.wake_fd(), POLLIN, 0}};
    const int n = poll(fds, 2, timeout);
    if (n < 0 && errno != EINTR) return hung_up();
    bool read_some = false;
    if (n > 0 && (fds[0].revents & POLLIN)) {
      uint8_t buf[256];
      const ssize_t got = read(tty, buf, sizeof buf);
      if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return hung_up();
      const uint64_t now = now_ms();
      for (ssize_t i = 0; i < got; ++i) decoder_->feed(buf[i], now, out);
      read_some = got > 0;
    } else if (n > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
      return hung_up();
    }
    if (n > 0 && (fds[1].revents & POLLIN)) session_.drain_wake();
    if (const std::optional<uint64_t> due = decoder_->deadline(); due && now_ms() >= *due)
      decoder_->expire(now_ms(), out);
    for (uint16_t k : out) accept(k);
    out.clear();
    if (wait || !read_some || end_status_) return;
  }
}

void TerminalInput::end_if_asked() {
  if (end_status_ && end_) end_(*end_status_);
}

bool TerminalInput::key_waiting() {
  // An end asked for during work (F10 at the size notice) comes before
  // any key queued before it.
  end_if_asked();
  if (session_.active() && !gone_ && keys_.empty()) {
    // Keys typed during work stay queued, in order, for read_key.
    pump(false);
    end_if_asked();
  }
  return !keys_.empty();
}

uint16_t TerminalInput::read_key() {
  end_if_asked();
  while (keys_.empty()) {
    // Only reachable by a read after the exit path gave the terminal back.
    if (gone_) throw KeyboardGone{};
    if (!session_.active()) throw std::runtime_error("the terminal has been given back");
    pump(true);
    end_if_asked();
  }
  return keys_.take();
}

void TerminalInput::collect() {
  if (session_.active() && !gone_) pump(false);
}

}  // namespace qm
