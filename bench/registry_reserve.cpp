// SPDX-License-Identifier: GPL-2.0-or-later
// The cost of a reservation on the PostgreSQL registry: each desk reserves
// a capcode 1 and settles it given, as a cradle does around each pager, on
// a connection of its own, 1 and then 4 desks at once. Prints reserve_ms
// and settle_ms (median and largest) for each. Against a throw-away local
// server that syncs as a real one does, or on the registry that
//   bench_registry_reserve [CONNINFO [PAGERS]]
// names, where it takes capcodes from the top of the range down and
// releases each instead of settling it, so that none stays taken.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "registry/pg_registry.h"
#include "support/pg_cluster.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

struct Figures {
  std::vector<double> reserve, settle;
  size_t refused = 0;
};

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double largest(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

// Desk d of n takes every nth capcode 1 down from first.
Figures desk(const std::string& conninfo, int d, int n, uint32_t first, int pagers, bool give) {
  Figures f;
  qm::PgRegistry registry(conninfo);
  qm::CapcodeClaim warm{first - static_cast<uint32_t>(d), 0, "bench-" + std::to_string(d), "usb:B" + std::to_string(d),
                        "bench", 0x42};
  registry.reserve(warm);  // the connection made outside the figures
  registry.release(warm.capcode1);
  for (int i = 1; i <= pagers; ++i) {
    qm::CapcodeClaim c = warm;
    c.capcode1 = first - static_cast<uint32_t>(i * n + d);
    auto t = Clock::now();
    qm::Reservation r = registry.reserve(c);
    f.reserve.push_back(ms_since(t));
    if (r.outcome != qm::Reservation::Outcome::reserved) {
      ++f.refused;
      continue;
    }
    t = Clock::now();
    if (give ? registry.settle(c.capcode1, qm::CapcodeState::given) : registry.release(c.capcode1)) ++f.refused;
    f.settle.push_back(ms_since(t));
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  std::optional<qm::test::PgCluster> own;
  std::string conninfo;
  int pagers = argc > 2 ? std::atoi(argv[2]) : 500;
  if (argc > 1) {
    conninfo = argv[1];
  } else {
    own.emplace(true);
    conninfo = own->new_database();
  }
  qm::PgRegistry admin(conninfo);
  if (auto made = admin.init(); made.failure) {
    std::fprintf(stderr, "bench_registry_reserve: %s\n", made.failure->c_str());
    return 1;
  }
  std::printf("registry reservations, %d pagers per desk, %s\n", pagers,
              own ? "a throw-away local server (fsync on)" : "the server named");
  std::printf(own ? "desks  reserve_ms median  reserve_ms largest  settle_ms median  settle_ms largest\n"
                  : "desks  reserve_ms median  reserve_ms largest  release_ms median  release_ms largest\n");
  bool clean = true;
  uint32_t first = qm::kHighestCapcode1;
  for (int n : {1, 4}) {
    std::vector<Figures> each(static_cast<size_t>(n));
    std::vector<std::thread> threads;
    for (int d = 0; d < n; ++d)
      threads.emplace_back([&, d] { each[static_cast<size_t>(d)] = desk(conninfo, d, n, first, pagers, own.has_value()); });
    for (std::thread& t : threads) t.join();
    first -= static_cast<uint32_t>((pagers + 2) * n);
    Figures all;
    for (const Figures& f : each) {
      all.reserve.insert(all.reserve.end(), f.reserve.begin(), f.reserve.end());
      all.settle.insert(all.settle.end(), f.settle.begin(), f.settle.end());
      all.refused += f.refused;
    }
    clean = clean && all.refused == 0;
    std::printf("%5d  %17.2f  %18.2f  %16.2f  %17.2f\n", n, median(all.reserve), largest(all.reserve),
                median(all.settle), largest(all.settle));
    std::printf("reserve_ms=%.2f median, %.2f largest (%d %s)\n", median(all.reserve), largest(all.reserve), n,
                n == 1 ? "desk" : "desks at once");
  }
  std::printf("%s\n", clean ? "every capcode reserved and settled" : "FAILED: a capcode was refused");
  return clean ? 0 : 1;
}
