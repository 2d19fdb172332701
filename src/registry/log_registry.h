// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The programming logs as the registry of capcode 1 on one machine, shared
// by every process that programs on them: a capcode 1 is reserved before
// its pager is written by a file beside each log, named for the capcode
// (LOG.capcode1-1300010). The name is given with an exclusive rename, the
// one step no other process on that folder can interleave; its owner holds
// it locked for as long as it lives. The logs are read only after every
// such file is made, and a writer appends its record before it removes its
// reservation, so the reading cannot miss a record. A reservation nobody
// holds any longer (its owner killed, the power gone) is held: that pager
// may hold the capcode.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "registry/reservation_registry.h"

namespace qm {

class LogRegistry : public ReservationRegistry {
 public:
  struct Owner {
    std::string desk;                  // the machine, for the other desks' refusals
    uint32_t pid = 0;                  // this process's when 0
    std::function<std::string()> now;  // ISO 8601; the wall clock when none
  };
  // logs: the run's own log and every log it is to respect (--registry),
  // in any order, one log named twice taken once. A log that does not
  // exist yet holds nothing; one that existed and has gone stops reserve().
  LogRegistry(FileSystem& fs, std::vector<std::string> logs, Owner owner);
  // Reservations not settled stay, held: their pagers may hold them.
  ~LogRegistry() override;
  LogRegistry(const LogRegistry&) = delete;
  LogRegistry& operator=(const LogRegistry&) = delete;

  // Reserved, or taken (with its holder: given, held, or reserved by a run
  // under way), or unreachable (a log gone, replaced, unreadable, a row
  // whose capcode 1 cannot be read, a reservation that cannot be made:
  // why says which, nothing reserved). A capcode 1 held for the claim's
  // batch (an interrupted run, a read-back that differed) is reserved
  // again: that pager is being programmed again.
  Reservation reserve(const CapcodeClaim& c) override;
  // given: the complete record must be in a log already (the caller
  // appends it first); one that is not keeps the capcode held, and says so.
  std::optional<std::string> settle(uint32_t capcode1, CapcodeState to) override;
  std::optional<std::string> release(uint32_t capcode1) override;
  // Given and held from the logs, reserved and held from the reservation
  // files, by capcode 1; only batch's when one is named.
  std::vector<RegisteredCapcode> list(const std::optional<std::string>& batch, std::string& failure) override;
  // From the logs' new rows alone: no reservation file is looked at.
  std::optional<RegisteredCapcode> given(uint32_t capcode1, std::string& failure) override;

  // The pairs of capcodes 1 and 2 that batch's complete records gave, in
  // the order of the logs (for --continue).
  std::vector<std::pair<uint32_t, uint32_t>> pairs_of(const std::string& batch);

  // Reads what each log gained since the last reading. Why one of them
  // cannot be used, else nothing.
  std::optional<std::string> refresh();

  // Where a log's reservation of capcode 1 c1 lives.
  static std::string reservation_name(const std::string& log, uint32_t c1);
  // Whether path is a reservation's name beside the log at log (both
  // given alike: as typed, or both absolute).
  static bool is_reservation_name(const std::string& log, const std::string& path);

 private:
  using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
  struct Log {
    std::string path;   // as given, for messages
    std::string where;  // from the root, links followed: the same file by any name
    bool seen = false;  // once seen, gone or replaced is an error
    int held = -1;      // the file first seen, open for the registry's life
    uint64_t device = 0, inode = 0;
    uint64_t offset = 0;                              // after the last whole row read
    size_t line = 1;                                  // the line there
    std::string before;                               // the bytes just before offset, to tell a log rewritten
    bool headed = false;                              // its header read
    std::vector<int> at;                              // where each of RowFacts' fields is in its rows, -1 for none
    std::map<std::string, Pairs, std::less<>> pairs;  // given, by batch, in its order
  };
  struct Mine {
    RegisteredCapcode r;
    std::vector<std::pair<std::string, int>> files;  // name, locked descriptor
    bool again = false;                              // held before: released, it is held still
  };
  // A reservation file found where one was to be made.
  struct Found {
    enum class Kind { gone, live, stale, foreign, failed } kind = Kind::gone;
    RegisteredCapcode r;
    int fd = -1;  // locked, for a stale one
    std::string why;
  };
  // What a log's row says, in this registry's terms: views of its fields,
  // empty where the row has none.
  struct RowFacts {
    std::string_view operation, result, capcode1, capcode2, time, port, batch, agent_code;
  };
  static std::vector<int> columns_of(const std::vector<std::string>& header);
  static RowFacts facts_of(const std::vector<int>& at, const std::vector<std::string_view>& fields);
  std::optional<std::string> read_logs();
  std::optional<std::string> read_new(size_t log);
  std::optional<std::string> take_row(size_t log, uint64_t offset, size_t line, std::string_view text);
  std::optional<RegisteredCapcode> row_at(size_t log, uint64_t offset, uint32_t c1);
  RegisteredCapcode from_log(uint32_t c1);
  Found look_at(const std::string& name, uint32_t c1);
  int make_file(const std::string& name, const RegisteredCapcode& r, bool replace, std::string& failure);
  bool may_take_again(const CapcodeClaim& c, const RegisteredCapcode& holder) const;
  std::string now();
  void drop(Mine& m, bool remove);
  std::optional<std::string> hold(Mine& m);

  FileSystem& fs_;
  Owner owner_;
  std::vector<Log> logs_;  // by where they are, the one order every process locks in
  // Per capcode 1: what the logs say of it (0 nothing, held, given), and
  // the record that says it (the log's index + 1 above bit 48, its offset).
  std::vector<uint8_t> state_;
  std::vector<uint64_t> record_;
  std::map<uint32_t, Mine> mine_;        // reserved by this process, not settled
  std::vector<std::string> owned_;       // a quoted row's fields
  std::vector<std::string_view> views_;  // a row's fields
  std::mutex mutex_;
};

}  // namespace qm
