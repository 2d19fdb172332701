// SPDX-License-Identifier: GPL-2.0-or-later
#include "production/capcode_registry.h"

#include <cerrno>
#include <utility>

#include "records/log_entries.h"

namespace qm {

CapcodeRegistry::CapcodeRegistry(FileSystem& fs, std::vector<std::string> logs) : fs_(fs), logs_(std::move(logs)) {}

std::optional<std::string> CapcodeRegistry::refresh() {
  // Filled aside and moved into place only after the last log was read, so a failure halfway
  // leaves the previous reading whole.
  std::map<uint32_t, GivenCapcode> given;
  std::map<std::string, std::vector<std::pair<uint32_t, uint32_t>>> pairs;
  for (const std::string& name : logs_) {
    FileInfo info;
    if (fs_.stat(name, info) == -ENOENT) continue;  // a log not begun yet
    LogReading r = read_log(fs_, name, [&](const ProgramEntry& e) {
      if (e.result != LinkResult::complete || !e.capcode1) return;
      GivenCapcode g{e.time, e.port, e.batch, e.capcode2 ? e.capcode2->value : 0, e.capcode2.has_value()};
      // try_emplace keeps the first record of a capcode 1, in the order of logs_ and then as
      // read_log hands the records over. The pairs below keep repeats, and hold 0 where the record
      // has no capcode 2.
      given.try_emplace(e.capcode1->value, g);
      pairs[e.batch].emplace_back(e.capcode1->value, g.capcode2);
    });
    // A log read only in part could hide the record of a capcode given.
    if (!r.is_log || !r.failure.empty()) return name + ": " + r.failure;
  }
  from_logs_ = std::move(given);
  pairs_by_batch_ = std::move(pairs);
  return std::nullopt;
}

std::optional<GivenCapcode> CapcodeRegistry::given(uint32_t c1) const {
  // The logs' record comes before this run's own. this_run_ outlives a refresh, so a capcode added
  // there stays taken even while no log shows it.
  if (auto it = from_logs_.find(c1); it != from_logs_.end()) return it->second;
  if (auto it = this_run_.find(c1); it != this_run_.end()) return it->second;
  return std::nullopt;
}

void CapcodeRegistry::add(uint32_t c1, GivenCapcode g) { this_run_.try_emplace(c1, std::move(g)); }

// Answers from the last successful refresh only: what add() noted is not in it, and an unknown
// batch gives an empty list.
std::vector<std::pair<uint32_t, uint32_t>> CapcodeRegistry::pairs_of(const std::string& batch) const {
  auto it = pairs_by_batch_.find(batch);
  if (it == pairs_by_batch_.end()) return {};
  return it->second;
}

ProgrammingRefusal CapcodeRegistry::refusal_rows(uint32_t c1, const GivenCapcode& g) {
  return {"capcode 1 " + std::to_string(c1) + " was given on " + g.time,
          "at " + g.port + ", batch " + (g.batch.empty() ? "(none)" : g.batch)};
}

std::string CapcodeRegistry::refusal(uint32_t c1, const GivenCapcode& g) {
  ProgrammingRefusal rows = refusal_rows(c1, g);
  return rows.given + " " + rows.record;
}

}  // namespace qm
