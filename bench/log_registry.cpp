// SPDX-License-Identifier: GPL-2.0-or-later
// The logs as the registry over a long log: a million complete programming
// runs (a batch label per thousand). Prints the first reading, what each
// later reservation costs (reserve_ms=, median and largest, while its own
// records go in: reserve, append, settle, as a desk does), the same on an
// empty log and on four logs, and the peak memory of the process.
//
//   build/bench_log_registry [ROWS] [PAGERS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "files/record_file.h"
#include "platform/host/posix_file_system.h"
#include "records/log_csv.h"
#include "registry/log_registry.h"
#include "peak_memory.h"

namespace {

std::string record(uint32_t c1, const std::string& batch) {
  qm::LogRecord rec;
  rec.time = "2027-01-02T10:00:00+01:00";
  rec.operation = qm::LinkOperation::program;
  rec.result = qm::LinkResult::complete;
  rec.port = "usb:FT1";
  rec.agent = 0x5A;
  rec.pager_agent = 0x5A;
  rec.capcodes = {{{c1, true}, {c1 + 1, true}, {3, true}, {4, true}, {5, false}, {6, false}}};
  rec.next_capcode1 = c1 + 1;
  rec.batch = batch;
  return qm::csv_line(rec);
}

double ms_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

struct Figures {
  double first_ms = 0, median_ms = 0, largest_ms = 0;
};

// pagers reservations after the first, each followed by its record in the
// first of the logs.
Figures run(qm::PosixFileSystem& fs, const std::vector<std::string>& logs, uint32_t first, int pagers) {
  qm::RecordFile file(fs, "programming log");
  const std::string& log = logs.front();
  qm::LogRegistry registry(fs, logs, {"bench", 0, nullptr});
  Figures f;
  std::vector<double> each;
  for (int i = 0; i <= pagers; ++i) {
    uint32_t c1 = first + static_cast<uint32_t>(i);
    auto t = std::chrono::steady_clock::now();
    qm::Reservation r = registry.reserve({c1, c1 + 1, "bench", "usb:FT1", "BENCH", 0x5A});
    double ms = ms_since(t);
    if (r.outcome != qm::Reservation::Outcome::reserved) {
      std::fprintf(stderr, "capcode 1 %u: %s\n", c1, r.why.c_str());
      std::exit(1);
    }
    if (i == 0)
      f.first_ms = ms;
    else
      each.push_back(ms);
    file.append_one(log, qm::csv_header(), record(c1, "BENCH"));
    registry.settle(c1, qm::CapcodeState::given);
  }
  std::sort(each.begin(), each.end());
  f.median_ms = each[each.size() / 2];
  f.largest_ms = each.back();
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
  int pagers = argc > 2 ? std::atoi(argv[2]) : 200;
  std::string pattern = (std::filesystem::temp_directory_path() / "qm-bench-registry-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  std::filesystem::path dir = pattern;
  std::string full = (dir / "full.csv").string();
  std::string empty = (dir / "empty.csv").string();
  {
    std::ofstream out(full, std::ios::binary);
    out << qm::csv_header();
    for (long i = 0; i < rows; ++i) out << record(static_cast<uint32_t>(8 + i), "ORDER-" + std::to_string(i / 1000));
  }
  qm::PosixFileSystem fs;
  Figures e = run(fs, {empty}, 1500000, pagers);
  Figures f = run(fs, {full}, 1500000, pagers);
  // A desk with its own log and three others' by --registry, the first
  // of them the long one.
  std::vector<std::string> four = {(dir / "own.csv").string(), full, (dir / "b.csv").string(),
                                   (dir / "c.csv").string()};
  Figures m = run(fs, four, 1600000, pagers);
  std::printf("records=%ld log_mb=%.0f pagers=%d\n", rows, std::filesystem::file_size(full) / 1e6, pagers);
  std::printf("first_reserve_ms=%.1f (the whole log read)\n", f.first_ms);
  std::printf("reserve_ms= median %.3f largest %.3f\n", f.median_ms, f.largest_ms);
  std::printf("empty_log_reserve_ms= median %.3f largest %.3f\n", e.median_ms, e.largest_ms);
  std::printf("four_logs_reserve_ms= median %.3f largest %.3f (one of them the long one)\n", m.median_ms, m.largest_ms);
  std::printf("peak_mb=%.0f\n", qm::bench::peak_mb());
  std::filesystem::remove_all(dir);
  return 0;
}
