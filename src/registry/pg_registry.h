// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The registry that several desks and shops share: one table on a
// PostgreSQL server, a row per capcode 1 that is not free, keyed on it and
// checked to 8..2097151 by the server itself. The reservation is one
// INSERT ... ON CONFLICT statement; given, held and free again are
// updates of that row, so that a desk's role needs SELECT, INSERT and
// UPDATE on that one table and nothing else.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/database/sql_connection.h"
#include "registry/reservation_registry.h"

namespace qm {

inline constexpr int kRegistrySchemaVersion = 1;

// A --registry that names a server (postgresql://..., service=NAME), not a log.
inline bool is_registry_server(std::string_view text) {
  return text.starts_with("postgresql://") || text.starts_with("postgres://") || text.starts_with("service=");
}

struct RegistryInit {
  std::optional<std::string> failure;
  bool created = false;  // false: the schema was there already
  int version = 0;
};

struct RegistryImport {
  std::optional<std::string> failure;  // nothing was brought in
  size_t imported = 0;
  size_t already = 0;  // in the registry before, or given twice in the logs
};

class PgRegistry : public ReservationRegistry {
 public:
  // Connects at the first call, and again at the next call after the
  // connection went. One connection, taken by one call at a time: the
  // cradles' threads may share the registry.
  explicit PgRegistry(std::string conninfo);

  Reservation reserve(const CapcodeClaim& c) override;
  std::optional<std::string> settle(uint32_t capcode1, CapcodeState to) override;
  std::optional<std::string> release(uint32_t capcode1) override;
  std::vector<RegisteredCapcode> list(const std::optional<std::string>& batch, std::string& failure) override;
  std::optional<RegisteredCapcode> given(uint32_t capcode1, std::string& failure) override;

  // The tables, made once; a second init finds them and changes nothing.
  RegistryInit init();
  // Capcodes given or held before the registry (from the programming logs),
  // in one transaction: all of them or none. A capcode 1 already in the
  // registry, or earlier in rows, keeps its row. settled_at is the time the
  // row is kept with (the import's own where it is no ISO 8601 time).
  RegistryImport import_rows(const std::vector<RegisteredCapcode>& rows);

  // "HOST" or "HOST:PORT", for messages.
  std::string server() const { return db_.server(); }
  // The server's or libpq's words for the last failure, for a log.
  std::string last_error() const { return last_error_; }

 private:
  SqlResult run(const std::string& sql, const std::vector<SqlValue>& params, bool again_if_lost = true);
  std::string unusable(const SqlResult& r) const;
  std::string stays_reserved(const SqlResult& r, uint32_t capcode1) const;
  std::optional<RegisteredCapcode> row_of(uint32_t capcode1, std::string& failure);

  mutable std::mutex mutex_;
  SqlConnection db_;
  std::string last_error_;
  uint64_t tokens_ = 0;
  std::string token_base_;
};

}  // namespace qm
