// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/real_clock.h"

#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

namespace qm {

namespace {
using std::chrono::nanoseconds;
using namespace std::chrono_literals;

constexpr nanoseconds kMinMargin = 60us;
// Above this the spinning would cost more CPU than a late wake-up costs time.
constexpr nanoseconds kMaxMargin = 400us;

nanoseconds monotonic() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return std::chrono::seconds(ts.tv_sec) + nanoseconds(ts.tv_nsec);
}

// Asks the scheduler for short time slices. With a short slice a waking
// thread preempts a busy neighbour at once instead of waiting for the
// neighbour's slice to end, which would make the wake-up milliseconds late.
// A hint for ordinary threads: no privilege needed, ignored by kernels
// that do not know it.
void request_short_slices() {
  // The kernel's struct sched_attr; its header clashes with <sched.h>.
  struct {
    uint32_t size;
    uint32_t sched_policy;
    uint64_t sched_flags;
    int32_t sched_nice;
    uint32_t sched_priority;
    uint64_t sched_runtime;
    uint64_t sched_deadline;
    uint64_t sched_period;
  } attr{};
  if (sched_getscheduler(0) != SCHED_OTHER) return;
  attr.size = sizeof attr;
  attr.sched_policy = SCHED_OTHER;
  errno = 0;
  const int nice = getpriority(PRIO_PROCESS, 0);
  if (errno != 0) return;
  attr.sched_nice = nice;
  attr.sched_runtime = 100'000;  // ns, the shortest slice the kernel grants
  syscall(SYS_sched_setattr, 0, &attr, 0);
}

void sleep_until(nanoseconds t) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(t.count() / 1'000'000'000);
  ts.tv_nsec = static_cast<long>(t.count() % 1'000'000'000);
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}
}  // namespace

RealClock::RealClock() : margin_(200us), mean_late_(50us), spread_(20us) {
  // The default 50 us timer slack would make every wake-up late by that much;
  // asking for 1 ns costs nothing and needs no privilege.
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  request_short_slices();
}

nanoseconds RealClock::now() const { return monotonic(); }

void RealClock::delay(unsigned ms) {
  if (ms == 0) return;
  const nanoseconds deadline = monotonic() + std::chrono::milliseconds(ms);
  const nanoseconds wake = deadline - margin_;
  if (wake > monotonic()) {
    sleep_until(wake);
    learn(monotonic() - wake);
  }
  while (monotonic() < deadline) {
  }
}

void RealClock::wait_until(nanoseconds t) {
  if (t > monotonic()) sleep_until(t);
}

void RealClock::learn(nanoseconds late) {
  late = std::min(late, kMaxMargin);  // one hiccup must not set the margin
  mean_late_ += (late - mean_late_) / 16;
  const nanoseconds off = late > mean_late_ ? late - mean_late_ : mean_late_ - late;
  spread_ += (off - spread_) / 16;
  margin_ = std::clamp(mean_late_ + 4 * spread_ + 20us, kMinMargin, kMaxMargin);
}

std::chrono::nanoseconds process_cpu_time() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  auto tv = [](const timeval& t) {
    return std::chrono::seconds(t.tv_sec) + std::chrono::microseconds(t.tv_usec);
  };
  return tv(ru.ru_utime) + tv(ru.ru_stime);
}

}  // namespace qm
