// SPDX-License-Identifier: GPL-2.0-or-later
// qmprog log over a long log: a million programming runs, each with a batch
// label of its own (the worst case for what is kept per batch). Prints the
// time and the peak memory of the process, for text and for --json.
//
//   build/bench_log_report [ROWS]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "cli/log_report.h"
#include "platform/host/posix_file_system.h"
#include "records/log_csv.h"
#include "peak_memory.h"

namespace {

}  // namespace

int main(int argc, char** argv) {
  long rows = argc > 1 ? std::atol(argv[1]) : 1000000;
  std::string pattern = (std::filesystem::temp_directory_path() / "qm-bench-log-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return 1;
  std::filesystem::path dir = pattern;
  std::string path = (dir / "programming-log.csv").string();
  {
    std::ofstream out(path, std::ios::binary);
    out << qm::csv_header();
    char line[256];
    for (long i = 0; i < rows; ++i) {
      // Every capcode 1 once but one in a thousand, given twice.
      long c1 = 1000 + (i % 1000 == 999 ? i - 1 : i);
      std::snprintf(line, sizeof line,
                    "2024-03-05T14:07:09+01:00,program,complete,/dev/parport0,5A,5A,%ld,ON,%ld,ON,1900000,ON,"
                    "1030018,ON,1234567,OFF,1234567,OFF,%ld,,ORDER-%08ld\r\n",
                    c1, 900000 + i % 8, c1 + 1, i);
      out << line;
    }
  }
  double file_mb = static_cast<double>(std::filesystem::file_size(path)) / (1024 * 1024);
  qm::PosixFileSystem fs;
  for (bool json : {false, true}) {
    std::vector<std::string> args{"log"};
    if (json) args.push_back("--json");
    args.push_back(path);
    size_t out_bytes = 0;
    auto start = std::chrono::steady_clock::now();
    qm::CommandResult r = qm::log_command(fs, args, [&](std::string_view s) { out_bytes += s.size(); });
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("log_report%s rows=%ld batches=%ld file_mb=%.0f seconds=%.2f peak_mb=%.0f out_mb=%.0f status=%d\n",
                json ? " --json" : "", rows, rows, file_mb, seconds, qm::bench::peak_mb(),
                static_cast<double>(out_bytes) / (1024 * 1024), r.status);
  }
  std::filesystem::remove_all(dir);
  return 0;
}
