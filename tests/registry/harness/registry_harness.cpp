// SPDX-License-Identifier: GPL-2.0-or-later
// A desk with the pager's waits taken out, for the registry's race tests:
// each round reserves the next capcode 1 of its sequence, "writes" it into
// a pager (a file of its own holding capcode 1), appends the complete
// record to its log and settles. Started together by the end of the pipe
// at --go-fd; --hold reserves once, says so and waits to be killed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "files/record_file.h"
#include "platform/host/posix_file_system.h"
#include "records/log_csv.h"
#include "registry/log_registry.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "registry_harness --log LOG [--registry LOG]... --pagers DIR --first C [--rounds N] [--batch B]"
               " [--go-fd FD] [--hold]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string own, pagers, batch;
  std::vector<std::string> logs;
  uint32_t first = 0;
  int rounds = 1, go_fd = -1;
  bool hold = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--log")
      own = value();
    else if (a == "--registry")
      logs.push_back(value());
    else if (a == "--pagers")
      pagers = value();
    else if (a == "--first")
      first = static_cast<uint32_t>(std::stoul(value()));
    else if (a == "--rounds")
      rounds = std::stoi(value());
    else if (a == "--batch")
      batch = value();
    else if (a == "--go-fd")
      go_fd = std::stoi(value());
    else if (a == "--hold")
      hold = true;
    else
      return usage();
  }
  if (own.empty() || pagers.empty() || !first) return usage();
  if (go_fd >= 0) {
    char c;
    while (::read(go_fd, &c, 1) > 0) {
    }
  }
  logs.insert(logs.begin(), own);
  qm::PosixFileSystem fs;
  const std::string pid = std::to_string(::getpid());
  qm::LogRegistry registry(fs, logs, {"desk-" + pid, 0, nullptr});
  qm::RecordFile file(fs, "programming log");
  uint32_t c1 = first;
  for (int round = 0; round < rounds; ++round) {
    qm::CapcodeClaim claim{c1, c1 + 1000000, "desk-" + pid, "sim:pager-" + pid, batch, 0x5A};
    qm::Reservation r = registry.reserve(claim);
    if (r.outcome == qm::Reservation::Outcome::unreachable) {
      std::fprintf(stderr, "%s\n", r.why.c_str());
      return 3;
    }
    if (r.outcome == qm::Reservation::Outcome::taken) {
      ++c1;
      --round;
      continue;
    }
    if (hold) {
      std::printf("reserved %u\n", c1);
      std::fflush(stdout);
      char c;
      while (::read(0, &c, 1) > 0) {
      }
      return 0;
    }
    std::ofstream(pagers + "/" + pid + "-" + std::to_string(round)) << c1;
    qm::LogRecord rec;
    rec.time = qm::iso8601(qm::local_time_now());
    rec.operation = qm::LinkOperation::program;
    rec.result = qm::LinkResult::complete;
    rec.port = claim.port;
    rec.agent = 0x5A;
    rec.pager_agent = 0x5A;
    rec.capcodes = {{{c1, true}, {claim.capcode2, true}, {0, false}, {0, false}, {0, false}, {0, false}}};
    rec.batch = batch;
    if (auto why = file.append_one(own, qm::csv_header(), qm::csv_line(rec))) {
      std::fprintf(stderr, "%s: %s\n", own.c_str(), why->c_str());
      registry.settle(c1, qm::CapcodeState::held);
      return 1;
    }
    if (auto why = registry.settle(c1, qm::CapcodeState::given)) {
      std::fprintf(stderr, "%s\n", why->c_str());
      return 1;
    }
    ++c1;
  }
  return 0;
}
