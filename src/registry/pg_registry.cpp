// SPDX-License-Identifier: GPL-2.0-or-later
#include "registry/pg_registry.h"

#include <algorithm>
#include <charconv>
#include <random>

namespace qm {

namespace {

// Keeps capcode reservations as rows of one PostgreSQL table and moves them between free,
// reserved, held and given with single conditional statements, so that the server decides between
// desks that compete. Reserving, settling and releasing try their statement first, and read the
// row only when nothing changed, to tell why. All calls share one connection, guarded by one
// mutex, whose runner reconnects and may send a lost statement once more. Setup and import are
// transactions instead, and nothing after their BEGIN is sent again. Setup must have made the
// tables before the other calls can work.
constexpr const char* kColumns =
    "capcode1, capcode2, desk, port, batch, agent_code, state, "
    "to_char(reserved_at, 'YYYY-MM-DD\"T\"HH24:MI:SSTZH:TZM'), "
    "to_char(settled_at, 'YYYY-MM-DD\"T\"HH24:MI:SSTZH:TZM')";

// free is a state of the table alone: a released row stays, so that no
// desk needs the right to delete.
constexpr const char* kCreate =
    "CREATE TABLE qmprog_capcodes ("
    " capcode1 integer PRIMARY KEY CHECK (capcode1 BETWEEN 8 AND 2097151),"
    " state text NOT NULL CHECK (state IN ('reserved', 'given', 'held', 'free')),"
    " capcode2 bigint NOT NULL CHECK (capcode2 >= 0),"
    " desk text NOT NULL,"
    " port text NOT NULL,"
    " batch text NOT NULL DEFAULT '',"
    " agent_code smallint CHECK (agent_code BETWEEN 0 AND 255),"
    // The reservation that made the row reserved, so that a statement sent
    // again after a lost connection finds its own reservation.
    " token text,"
    // Reserved over a held row: released, it is held again.
    " held_before boolean NOT NULL DEFAULT false,"
    " reserved_at timestamptz NOT NULL DEFAULT now(),"
    " settled_at timestamptz)";

// A held row is taken over by its own batch, or, without a batch, by its
// own desk and cradle; a free row by anyone; a row this very reservation
// made (sent again after a lost connection) by itself, its token and its
// cradle both matching.
constexpr const char* kReserve =
    "INSERT INTO qmprog_capcodes AS c (capcode1, state, capcode2, desk, port, batch, agent_code, token)"
    " VALUES ($1, 'reserved', $2, $3, $4, $5, $6, $7)"
    " ON CONFLICT (capcode1) DO UPDATE SET state = 'reserved', capcode2 = EXCLUDED.capcode2,"
    " desk = EXCLUDED.desk, port = EXCLUDED.port, batch = EXCLUDED.batch, agent_code = EXCLUDED.agent_code,"
    " token = EXCLUDED.token, reserved_at = now(), settled_at = NULL,"
    " held_before = CASE c.state WHEN 'held' THEN true WHEN 'reserved' THEN c.held_before ELSE false END"
    " WHERE c.state = 'free'"
    " OR (c.state = 'reserved' AND c.token = EXCLUDED.token AND c.desk = EXCLUDED.desk AND c.port = EXCLUDED.port)"
    " OR (c.state = 'held' AND ((EXCLUDED.batch <> '' AND c.batch = EXCLUDED.batch)"
    " OR (EXCLUDED.batch = '' AND c.batch = '' AND c.desk = EXCLUDED.desk AND c.port = EXCLUDED.port)))"
    " RETURNING held_before";

// A row already in the wanted state matches too, so a settle sent again after its answer was lost
// still counts as done, and its first settled_at stays. The right-hand sides read the row as it
// was before the update: CASE sees the old state, not $2.
constexpr const char* kSettle =
    "UPDATE qmprog_capcodes SET state = $2, held_before = false,"
    " settled_at = CASE WHEN state = 'reserved' THEN now() ELSE settled_at END"
    " WHERE capcode1 = $1 AND (state = 'reserved' OR state = $2)";

// Both CASEs read held_before as it was, although the same statement clears it. A row that was
// held before goes back to held with a new settled_at; any other becomes free and stays in the
// table.
constexpr const char* kRelease =
    "UPDATE qmprog_capcodes SET state = CASE WHEN held_before THEN 'held' ELSE 'free' END,"
    " settled_at = CASE WHEN held_before THEN now() ELSE settled_at END, held_before = false"
    " WHERE capcode1 = $1 AND state = 'reserved'";

// Rows in one INSERT of an import: 7 values each, well under the 65535 a
// statement may carry.
constexpr size_t kImportRows = 1000;

// Nothing for a null, for text with anything after the digits (12a), for a sign, and for a value
// above 4294967295; the whole text has to be the number.
std::optional<uint32_t> number(const SqlValue& v) {
  if (!v) return std::nullopt;
  uint32_t n = 0;
  auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), n);
  if (ec != std::errc() || end != v->data() + v->size()) return std::nullopt;
  return n;
}

// The indexes follow the order of kColumns, so the two must be changed together. A null column
// becomes an empty string, except agent_code, which stays unset so that it differs from a code of
// 0.
RegisteredCapcode registered_of(const SqlRow& r) {
  RegisteredCapcode g;
  g.claim.capcode1 = number(r[0]).value_or(0);
  g.claim.capcode2 = number(r[1]).value_or(0);
  g.claim.desk = r[2].value_or("");
  g.claim.port = r[3].value_or("");
  g.claim.batch = r[4].value_or("");
  if (auto a = number(r[5])) g.claim.agent_code = static_cast<uint8_t>(*a);
  // A state this code does not know is read as reserved, so the row still counts as taken.
  g.state = state_of_text(r[6].value_or("")).value_or(CapcodeState::reserved);
  g.reserved_at = r[7].value_or("");
  g.settled_at = r[8].value_or("");
  return g;
}

std::string capcode_text(uint32_t c1) { return "capcode 1 " + std::to_string(c1); }

// A reserved row is told by reserved_at because reserving sets settled_at to null; the two settled
// states are told by settled_at.
std::string holder_text(const RegisteredCapcode& g) {
  std::string at = g.claim.desk + " " + g.claim.port;
  std::string batch = g.claim.batch.empty() ? "" : ", batch " + g.claim.batch;
  switch (g.state) {
    case CapcodeState::given: return capcode_text(g.claim.capcode1) + " was given on " + g.settled_at + " at " + at + batch;
    case CapcodeState::held:
      return capcode_text(g.claim.capcode1) + " is held since " + g.settled_at + " at " + at + batch +
             ": that pager may hold it";
    case CapcodeState::reserved:
      return capcode_text(g.claim.capcode1) + " is reserved since " + g.reserved_at + " at " + at + batch;
  }
  return {};
}

// ISO 8601 as the logs write it (2024-03-05T14:07:09+01:00, or with Z), a
// date that exists: the server would refuse any other in the middle of an
// import.
bool log_time(const std::string& t) {
  // Reads exactly n digits from at into v, and fails rather than read past the end of the text.
  auto digits = [&](size_t at, size_t n, int& v) {
    if (at + n > t.size()) return false;
    v = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (t[i] < '0' || t[i] > '9') return false;
      v = v * 10 + (t[i] - '0');
    }
    return true;
  };
  int y, mo, d, h, mi, s, oh = 0, om = 0;
  // The length is tested first: with at least 20 characters, every fixed position up to 19 exists.
  if (t.size() < 20 || !digits(0, 4, y) || t[4] != '-' || !digits(5, 2, mo) || t[7] != '-' || !digits(8, 2, d) ||
      t[10] != 'T' || !digits(11, 2, h) || t[13] != ':' || !digits(14, 2, mi) || t[16] != ':' || !digits(17, 2, s))
    return false;
  // The length must be exactly 20 with Z or 25 with an offset, so fractions of a second are
  // refused. PostgreSQL takes offsets only below 16 hours.
  bool zone = (t.size() == 20 && t[19] == 'Z') ||
              (t.size() == 25 && (t[19] == '+' || t[19] == '-') && digits(20, 2, oh) && t[22] == ':' &&
               digits(23, 2, om) && oh < 16 && om < 60);
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // The month is checked before it indexes kDays. February has 29 there and the leap test narrows
  // it: 2024-02-29 passes, 2023-02-29 does not, and 1900 is no leap year while 2000 is.
  return zone && y >= 1 && mo >= 1 && mo <= 12 && d >= 1 && d <= kDays[mo - 1] && (mo != 2 || d < 29 || leap) &&
         h < 24 && mi < 60 && s < 60;
}

}  // namespace

PgRegistry::PgRegistry(std::string conninfo) : db_(std::move(conninfo)) {
  // A random start per registry object keeps its tokens apart from those of other processes, whose
  // counters also begin at 1.
  std::random_device rd;
  token_base_ = std::to_string(rd()) + "-" + std::to_string(rd()) + "-";
}

// The caller holds mutex_. A lost statement is sent at most twice, and the server may have carried
// out the first one, so again_if_lost suits only statements that bear repeating. Within a
// transaction it must be false: a new connection is outside that transaction, and the statement
// would take effect alone.
SqlResult PgRegistry::run(const std::string& sql, const std::vector<SqlValue>& params, bool again_if_lost) {
  for (int attempt = 0;; ++attempt) {
    SqlResult r;
    if (!db_.connected()) {
      if (auto why = db_.connect()) {
        r.error = *why;
        r.connection_lost = true;
        last_error_ = r.error;
        return r;
      }
    }
    r = db_.exec(sql, params);
    if (!r.ok) last_error_ = r.error;
    // A server restarted since the last call: the old connection fails at
    // once, and a new one may do.
    if (r.ok || !r.connection_lost || !again_if_lost || attempt > 0) return r;
    db_.disconnect();
  }
}

std::string PgRegistry::unusable(const SqlResult& r) const {
  if (r.connection_lost) return "the registry at " + db_.server() + " cannot be reached: nothing written";
  return "the registry at " + db_.server() + " cannot be used (" + r.error + "): nothing written";
}

std::string PgRegistry::stays_reserved(const SqlResult& r, uint32_t capcode1) const {
  std::string trouble = r.connection_lost ? "cannot be reached" : "cannot be used (" + r.error + ")";
  return "the registry at " + db_.server() + " " + trouble + ": " + capcode_text(capcode1) + " stays reserved";
}

// Nothing is returned both for a free or absent row and for an error; only failure tells them
// apart, and it is written on an error alone. Callers test it first. The mutex must be held
// already, since it is not recursive.
std::optional<RegisteredCapcode> PgRegistry::row_of(uint32_t capcode1, std::string& failure) {
  SqlResult r = run(std::string("SELECT ") + kColumns + " FROM qmprog_capcodes WHERE capcode1 = $1",
                    {std::to_string(capcode1)});
  if (!r.ok) {
    failure = unusable(r);
    return std::nullopt;
  }
  if (r.rows.empty() || r.rows[0][6] == "free") return std::nullopt;
  return registered_of(r.rows[0]);
}

Reservation PgRegistry::reserve(const CapcodeClaim& c) {
  std::lock_guard lock(mutex_);
  Reservation out;
  // Caught here, a capcode out of range is refused as such; the table's CHECK would report it as a
  // registry that cannot be used.
  if (c.capcode1 < kLowestCapcode1 || c.capcode1 > kHighestCapcode1) {
    out.outcome = Reservation::Outcome::taken;
    out.why = capcode_text(c.capcode1) + " is outside " + std::to_string(kLowestCapcode1) + " to " +
              std::to_string(kHighestCapcode1) + ": nothing written";
    return out;
  }
  // Made once per call, outside the loop, so that a statement sent again carries the same token
  // and matches the row its first sending may have reserved.
  std::string token = token_base_ + std::to_string(++tokens_);
  SqlValue agent = c.agent_code ? SqlValue(std::to_string(*c.agent_code)) : SqlValue();
  // A holder that lets go between the two statements leaves nothing to
  // tell: the reservation is tried again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    SqlResult r = run(kReserve, {std::to_string(c.capcode1), std::to_string(c.capcode2), c.desk, c.port, c.batch,
                                 agent, token});
    if (!r.ok) {
      out.why = unusable(r);
      return out;
    }
    // RETURNING gives a row only when the insert or the update took place. A conflict whose WHERE
    // fails gives none, without an error: someone else has the capcode.
    if (!r.rows.empty()) {
      out.outcome = Reservation::Outcome::reserved;
      // PostgreSQL writes a true boolean as t in text results.
      out.again = r.rows[0][0] == "t";
      return out;
    }
    std::string failure;
    out.holder = row_of(c.capcode1, failure);
    if (!failure.empty()) {
      out.why = failure;
      return out;
    }
    if (out.holder) {
      out.outcome = Reservation::Outcome::taken;
      out.why = holder_text(*out.holder);
      return out;
    }
  }
  out.outcome = Reservation::Outcome::taken;
  out.why = capcode_text(c.capcode1) + " is being taken and let go by other desks: nothing written";
  return out;
}

std::optional<std::string> PgRegistry::settle(uint32_t capcode1, CapcodeState to) {
  std::lock_guard lock(mutex_);
  // Without this, reserved would match kSettle's own condition and stamp settled_at on a row that
  // is still reserved.
  if (to == CapcodeState::reserved) return "a reservation is settled as given or held";
  SqlResult r = run(kSettle, {std::to_string(capcode1), std::string(state_text(to))});
  if (!r.ok) return stays_reserved(r, capcode1);
  if (r.affected > 0) return std::nullopt;
  std::string failure;
  auto now = row_of(capcode1, failure);
  if (!failure.empty()) return failure;
  if (!now) return capcode_text(capcode1) + " is not reserved: it is free";
  return capcode_text(capcode1) + " is not reserved: it is " + std::string(state_text(now->state));
}

std::optional<std::string> PgRegistry::release(uint32_t capcode1) {
  std::lock_guard lock(mutex_);
  SqlResult r = run(kRelease, {std::to_string(capcode1)});
  if (!r.ok) return stays_reserved(r, capcode1);
  if (r.affected > 0) return std::nullopt;
  std::string failure;
  auto now = row_of(capcode1, failure);
  if (!failure.empty()) return failure;
  // A free capcode is what release is after, so this is success, also when a first sending freed
  // it and only the answer was lost. settle treats the same finding as an error.
  if (!now) return std::nullopt;
  return capcode_text(capcode1) + " is not reserved: it is " + std::string(state_text(now->state));
}

std::optional<RegisteredCapcode> PgRegistry::given(uint32_t capcode1, std::string& failure) {
  std::lock_guard lock(mutex_);
  auto r = row_of(capcode1, failure);
  if (r && r->state != CapcodeState::given) r.reset();
  return r;
}

std::vector<RegisteredCapcode> PgRegistry::list(const std::optional<std::string>& batch, std::string& failure) {
  std::lock_guard lock(mutex_);
  std::vector<RegisteredCapcode> out;
  // A null $1 switches the batch filter off, and the cast gives that parameter a type. An empty
  // batch is not null: it lists the rows without a batch.
  SqlResult r = run(std::string("SELECT ") + kColumns +
                        " FROM qmprog_capcodes WHERE state <> 'free' AND ($1::text IS NULL OR batch = $1)"
                        " ORDER BY capcode1",
                    {batch ? SqlValue(*batch) : SqlValue()});
  if (!r.ok) {
    failure = r.connection_lost ? "the registry at " + db_.server() + " cannot be reached: " + r.error
                                : "the registry at " + db_.server() + " cannot be read: " + r.error;
    return out;
  }
  out.reserve(r.rows.size());
  for (const SqlRow& row : r.rows) out.push_back(registered_of(row));
  return out;
}

RegistryInit PgRegistry::init() {
  std::lock_guard lock(mutex_);
  RegistryInit out;
  // The message is put together before the ROLLBACK, which clears the failed transaction off the
  // connection that later calls use.
  auto fail = [&](const SqlResult& r) {
    out.failure = r.connection_lost ? "the registry at " + db_.server() + " cannot be reached: " + r.error
                                    : "the registry at " + db_.server() + " cannot be set up: " + r.error;
    run("ROLLBACK", {}, false);
    return out;
  };
  // BEGIN alone may be sent again: nothing of the transaction exists yet to be lost.
  SqlResult r = run("BEGIN", {});
  if (!r.ok) return fail(r);
  // Two inits at once: the second waits, then finds the tables.
  for (const char* step : {"SELECT pg_advisory_xact_lock(7110360)",
                           "CREATE TABLE IF NOT EXISTS qmprog_schema (version integer NOT NULL)"}) {
    r = run(step, {}, false);
    if (!r.ok) return fail(r);
  }
  r = run("SELECT max(version) FROM qmprog_schema", {}, false);
  if (!r.ok) return fail(r);
  // max over an empty table is null, which becomes 0: the capcode table is still to be made.
  out.version = static_cast<int>(number(r.rows.at(0).at(0)).value_or(0));
  if (out.version > kRegistrySchemaVersion) {
    run("ROLLBACK", {}, false);
    out.failure = "the registry at " + db_.server() + " is of version " + std::to_string(out.version) +
                  ", newer than this qmprog knows (" + std::to_string(kRegistrySchemaVersion) + ")";
    return out;
  }
  // The table, its index and the version row are committed together, so a version other than 0
  // means that the table was made.
  if (out.version == 0) {
    for (std::string step : {std::string(kCreate), std::string("CREATE INDEX qmprog_capcodes_batch ON qmprog_capcodes (batch)"),
                             "INSERT INTO qmprog_schema VALUES (" + std::to_string(kRegistrySchemaVersion) + ")"}) {
      r = run(step, {}, false);
      if (!r.ok) return fail(r);
    }
    out.created = true;
    out.version = kRegistrySchemaVersion;
  }
  r = run("COMMIT", {}, false);
  if (!r.ok) return fail(r);
  return out;
}

RegistryImport PgRegistry::import_rows(const std::vector<RegisteredCapcode>& rows) {
  std::lock_guard lock(mutex_);
  RegistryImport out;
  auto fail = [&](const SqlResult& r, std::string_view doing) {
    out.failure = r.connection_lost ? "the registry at " + db_.server() + " cannot be reached: " + r.error
                                    : "the registry at " + db_.server() + " " + std::string(doing) + ": " + r.error;
    run("ROLLBACK", {}, false);
    // The rollback also undoes the groups that went in before the failure, so their counts must
    // not stand.
    out.imported = out.already = 0;
    return out;
  };
  SqlResult r = run("BEGIN", {});
  if (!r.ok) return fail(r, "cannot take the capcodes");
  // Fails when init has not made the schema table, which gives a clearer message than the first
  // INSERT would.
  r = run("SELECT max(version) FROM qmprog_schema", {}, false);
  if (!r.ok) return fail(r, "is not set up (qmprog registry init makes it)");
  std::string statement;
  size_t statement_rows = 0;
  std::vector<SqlValue> params;
  for (size_t i = 0; i < rows.size();) {
    size_t n = std::min(kImportRows, rows.size() - i);
    // The text depends only on the number of rows, so it is built again only when that changes:
    // 2500 rows go as 1000, 1000 and 500, with two texts built.
    if (n != statement_rows) {
      statement = "INSERT INTO qmprog_capcodes (capcode1, state, capcode2, desk, port, batch, reserved_at, "
                  "settled_at) VALUES ";
      for (size_t k = 0; k < n; ++k) {
        // Parameters count from 1, seven to a row: the second row (k = 1) uses $8 to $14. The
        // order must match the push_backs below.
        auto p = [&](size_t j) { return "$" + std::to_string(7 * k + j); };
        // One parameter fills both reserved_at and settled_at. now() is the time the transaction
        // began, so all rows without a usable time get the same one.
        std::string at = "COALESCE(" + p(7) + "::timestamptz, now())";
        statement += std::string(k ? ", (" : "(") + p(1) + ", " + p(2) + ", " + p(3) + ", " + p(4) + ", " + p(5) +
                     ", " + p(6) + ", " + at + ", " + at + ")";
      }
      statement += " ON CONFLICT (capcode1) DO NOTHING";
      statement_rows = n;
    }
    params.clear();
    for (size_t k = 0; k < n; ++k) {
      const RegisteredCapcode& g = rows[i + k];
      params.push_back(std::to_string(g.claim.capcode1));
      params.push_back(std::string(state_text(g.state)));
      params.push_back(std::to_string(g.claim.capcode2));
      params.push_back(g.claim.desk);
      params.push_back(g.claim.port);
      params.push_back(g.claim.batch);
      params.push_back(log_time(g.settled_at) ? SqlValue(g.settled_at) : SqlValue());
    }
    r = run(statement, params, false);
    if (!r.ok) return fail(r, "cannot take the capcodes");
    out.imported += r.affected;
    // Rows skipped by ON CONFLICT are not in affected. Three rows, two of them with the same
    // capcode 1 and none in the table yet, give 2 imported and 1 already.
    out.already += n - r.affected;
    i += n;
  }
  r = run("COMMIT", {}, false);
  if (!r.ok) return fail(r, "cannot take the capcodes");
  return out;
}

}  // namespace qm
