// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/exit_guard.h"

#include <signal.h>

#include <array>
#include <atomic>
#include <mutex>
#include <cstdlib>
#include <exception>

namespace qm {

namespace {
// A fixed table, so a signal handler never meets a vector in mid-growth.
constexpr int kSlots = 16;

// A slot's life. A handler takes a cleanup only from armed to running, so
// remove, which waits out running, never destroys a cleanup under it.
enum SlotState : int { kFree, kArmed, kRunning, kRan };

struct Slot {
  ExitGuard::Cleanup normal;
  ExitGuard::Cleanup in_signal;
  std::atomic<int> state{kFree};
  std::atomic<unsigned long> order{0};  // when it was added: newest runs first
};

std::array<Slot, kSlots> slots;
std::atomic<bool> installed{false};
unsigned long added = 0;
std::terminate_handler previous_terminate = nullptr;

// Signals that end the process by default: restore, then die of the same
// signal so the parent sees the conventional status.
constexpr int kEnding[] = {SIGTERM, SIGHUP,    SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM,  SIGPIPE,
                           SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};
// Fatal faults: best effort, only where nobody else (a sanitizer) handles them.
constexpr int kFatal[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

std::atomic<bool> holding{false};
std::atomic<int> waiting_signal{0};

bool may_wait(int sig) { return sig == SIGHUP || sig == SIGTERM || sig == SIGINT; }

void handle(int sig, bool only_if_default);

void on_signal(int sig) {
  if (holding && may_wait(sig)) {
    int expected = 0;
    bool first = waiting_signal.compare_exchange_strong(expected, sig);
    if (first || (expected == SIGHUP && sig == SIGHUP)) {
      handle(sig, false);  // SA_RESETHAND took ours away: the next one must find it
      return;
    }
  }
  ExitGuard::instance().run_all_in_signal();
  // SA_RESETHAND has put back the default action; SA_NODEFER lets it fire now.
  raise(sig);
}

void on_terminate() {
  ExitGuard::instance().run_all();
  if (previous_terminate) previous_terminate();
  std::abort();
}

void at_exit() { ExitGuard::instance().run_all(); }

void handle(int sig, bool only_if_default) {
  struct sigaction old {};
  if (sigaction(sig, nullptr, &old) != 0) return;
  if (only_if_default && old.sa_handler != SIG_DFL) return;
  // A signal the parent told us to ignore (nohup) stays ignored.
  if (old.sa_handler == SIG_IGN) return;
  struct sigaction sa {};
  sa.sa_handler = on_signal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigaction(sig, &sa, nullptr);
}
}  // namespace

ExitGuard& ExitGuard::instance() {
  static ExitGuard guard;
  return guard;
}

void ExitGuard::install() {
  if (installed.exchange(true)) return;
  std::atexit(at_exit);
  previous_terminate = std::set_terminate(on_terminate);
  for (int sig : kEnding) handle(sig, false);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) handle(sig, false);
  for (int sig : kFatal) handle(sig, true);
  // Past a file-size limit a write fails with EFBIG, which a save reports,
  // instead of the signal ending the station.
  signal(SIGXFSZ, SIG_IGN);
}

// Threads (a production run's cradles) add and remove cleanups at once; a
// signal handler never takes the lock.
namespace {
std::mutex& slots_lock() {
  static std::mutex lock;
  return lock;
}
}  // namespace

int ExitGuard::add(Cleanup normal, Cleanup in_signal) {
  std::lock_guard hold(slots_lock());
  for (int id = 0; id < kSlots; ++id) {
    Slot& s = slots[id];
    if (s.state.load() != kFree) continue;
    s.normal = std::move(normal);
    s.in_signal = std::move(in_signal);
    s.order = ++added;
    s.state.store(kArmed);  // only now may a handler see the cleanups
    return id;
  }
  std::abort();  // more cleanups than any machine has parts: a programming error
}

void ExitGuard::remove(int id) {
  std::lock_guard hold(slots_lock());
  if (id < 0 || id >= kSlots) return;
  Slot& s = slots[id];
  for (;;) {
    int state = s.state.load();
    if (state == kFree) return;
    if (state == kRunning) {
      // A handler on another thread is in this cleanup: wait for it (a
      // futex on Linux; the handler wakes us as it leaves).
      s.state.wait(kRunning);
      continue;
    }
    if (s.state.compare_exchange_strong(state, kFree)) break;
  }
  // Not armed any more, and nobody runs it: its cleanups may go.
  s.normal = nullptr;
  s.in_signal = nullptr;
}

void ExitGuard::hold_terminating_signals() { holding = true; }

void ExitGuard::release_terminating_signals(const std::function<void()>& before_end) {
  holding = false;
  if (int sig = waiting_signal.exchange(0)) {
    if (before_end) before_end();
    raise(sig);
  }
}

int ExitGuard::signal_waiting() const { return waiting_signal.load(); }

void ExitGuard::run_all() { run(false); }
void ExitGuard::run_all_in_signal() { run(true); }

void ExitGuard::run(bool in_signal) {
  // Newest first: a port is released before the terminal it reports on.
  // Each pass takes the newest armed slot; taking it from armed to running
  // first makes every cleanup run once even if a signal arrives in the
  // middle, and keeps remove from destroying it meanwhile.
  for (;;) {
    Slot* newest = nullptr;
    for (Slot& s : slots)
      if (s.state.load() == kArmed && (!newest || s.order.load() > newest->order.load())) newest = &s;
    if (!newest) return;
    int armed = kArmed;
    if (!newest->state.compare_exchange_strong(armed, kRunning)) continue;
    if (in_signal && newest->in_signal)
      newest->in_signal();
    else if (newest->normal)
      newest->normal();
    newest->state.store(kRan);
    newest->state.notify_all();
  }
}

EndingSignalsHeld::EndingSignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (int sig : kEnding) sigaddset(&held, sig);
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) sigaddset(&held, sig);
  static_assert(sizeof(sigset_t) <= sizeof previous_);
  pthread_sigmask(SIG_BLOCK, &held, reinterpret_cast<sigset_t*>(previous_));
}

// A signal that came meanwhile is delivered here, with its cleanup armed.
EndingSignalsHeld::~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(previous_), nullptr);
}

}  // namespace qm
