// SPDX-License-Identifier: GPL-2.0-or-later
// 2000 waits of 1 ms on the real clock: how much longer than asked they
// take in total, the shortest single wait, and the CPU they burn.

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "platform/host/real_clock.h"

int main() {
  using namespace std::chrono;
  using namespace std::chrono_literals;
  constexpr int kWaits = 2000;
  constexpr unsigned kMs = 1;

  qm::RealClock clock;
  nanoseconds shortest = nanoseconds::max();
  nanoseconds longest{0};
  // Waits the kernel woke far too late for any spin margin to cover.
  int late_waits = 0;
  nanoseconds late_excess{0};
  const nanoseconds cpu0 = qm::process_cpu_time();
  const nanoseconds t0 = clock.now();
  for (int i = 0; i < kWaits; ++i) {
    const nanoseconds a = clock.now();
    clock.delay(kMs);
    const nanoseconds d = clock.now() - a;
    shortest = std::min(shortest, d);
    longest = std::max(longest, d);
    if (d > milliseconds(kMs) + 500us) {
      ++late_waits;
      late_excess += d - milliseconds(kMs);
    }
  }
  const nanoseconds total = clock.now() - t0;
  const nanoseconds cpu = qm::process_cpu_time() - cpu0;

  const double requested_ms = kWaits * kMs;
  const double total_ms = duration<double, std::milli>(total).count();
  const double ratio = total_ms / requested_ms;
  const double cpu_pct = 100.0 * duration<double>(cpu).count() / duration<double>(total).count();
  std::printf("waits: %d x %u ms\n", kWaits, kMs);
  std::printf("total_ms: %.4f (requested %.0f)\n", total_ms, requested_ms);
  std::printf("longest_ms: %.4f\n", duration<double, std::milli>(longest).count());
  std::printf("waits over 0.5 ms late: %d, together %.4f ms\n", late_waits,
              duration<double, std::milli>(late_excess).count());
  std::printf("final spin margin_us: %.1f\n", duration<double, std::micro>(clock.margin()).count());
  std::printf("delay: ratio=%.4f shortest_ms=%.4f cpu=%.2f\n", ratio,
              duration<double, std::milli>(shortest).count(), cpu_pct);
  return 0;
}
