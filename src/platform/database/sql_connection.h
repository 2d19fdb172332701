// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// One connection to a PostgreSQL server through libpq, and nothing of
// libpq beyond this pair of files: one parameterised statement at a time,
// its rows as text. The password is libpq's to find (~/.pgpass, or the
// file PGPASSFILE names); a connection string that carries one is refused,
// so that it never stands on a command line. libpq's own TLS settings
// (sslmode, sslrootcert, ...) pass through as written.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

using SqlValue = std::optional<std::string>;  // none: NULL
using SqlRow = std::vector<SqlValue>;

struct SqlResult {
  bool ok = false;
  std::vector<SqlRow> rows;
  size_t affected = 0;  // rows an INSERT, UPDATE or DELETE touched
  std::string error;    // the server's or libpq's words, when not ok
  std::string sqlstate;  // the server's code for the error, "23514" for a CHECK
  // The statement may have run: the connection went while it was under way
  // (or before it could be sent), so whether it took is not known.
  bool connection_lost = false;
};

// Why a connection string cannot be used as given (it carries a password,
// or libpq cannot read it); nothing when it can.
std::optional<std::string> connection_string_problem(std::string_view conninfo);

class SqlConnection {
 public:
  // conninfo: a postgresql:// URI, "service=NAME" or any other libpq
  // connection string. Nothing is connected until connect().
  explicit SqlConnection(std::string conninfo);
  ~SqlConnection();
  SqlConnection(const SqlConnection&) = delete;
  SqlConnection& operator=(const SqlConnection&) = delete;

  // A new connection in place of any there was; why not, else nothing.
  std::optional<std::string> connect();
  bool connected() const;
  void disconnect();

  SqlResult exec(std::string_view sql, const std::vector<SqlValue>& params = {});

  // The server for messages: its host name or socket folder, with the port
  // where one is named, as far as the connection string or the last
  // attempt tell it. Never the password or the rest of the string.
  std::string server() const;

 private:
  struct Conn;
  std::string conninfo_;
  std::unique_ptr<Conn> conn_;
  std::string last_server_;
};

}  // namespace qm
