// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/database/sql_connection.h"

#include <libpq-fe.h>

#include <cstdlib>

namespace qm {

namespace {

// libpq's words on one line: its messages go on over several, indented.
std::string trimmed(const char* text) {
  std::string s;
  // A null text, which PQresultErrorField gives for a field that is absent, reads as empty. A run
  // of blanks becomes one space and blanks at either end go: "a\n\t b\n" comes out as "a b".
  for (const char* c = text ? text : ""; *c; ++c) {
    bool blank = *c == '\n' || *c == '\t' || *c == ' ';
    if (!blank) s += *c;
    else if (!s.empty() && s.back() != ' ') s += ' ';
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// libpq prints the server's notices itself ("relation ... already exists,
// skipping"); the callers say what matters.
void ignore_notice(void*, const char*) {}

// The port is named only when it is a single one other than 5432: "db1,db2" with "5433" gives
// "db1:5433", with "5433,5434" just "db1". An empty host becomes "localhost".
std::string host_and_port(std::string host, const std::string& port) {
  // Several hosts may be listed: the first stands for them in a message.
  if (auto comma = host.find(','); comma != std::string::npos) host.resize(comma);
  if (host.empty()) host = "localhost";
  if (!port.empty() && port != "5432" && port.find(',') == std::string::npos) host += ":" + port;
  return host;
}

// Owns libpq's option array for its lifetime; a null options means the string could not be parsed,
// and error then says why.
struct ParsedOptions {
  PQconninfoOption* options = nullptr;
  std::string error;
  explicit ParsedOptions(const std::string& conninfo) {
    char* err = nullptr;
    options = PQconninfoParse(conninfo.c_str(), &err);
    if (!options) error = err ? trimmed(err) : "out of memory";
    if (err) PQfreemem(err);
  }
  ~ParsedOptions() {
    if (options) PQconninfoFree(options);
  }
  // Empty for an unset key as well as for a failed parse, where the loop never starts.
  // PQconninfoParse fills in no defaults or environment settings, so a value found here was
  // written in the string itself.
  std::string value(std::string_view key) const {
    for (PQconninfoOption* o = options; o && o->keyword; ++o)
      if (key == o->keyword && o->val) return o->val;
    return {};
  }
};

}  // namespace

std::optional<std::string> connection_string_problem(std::string_view conninfo) {
  ParsedOptions parsed{std::string(conninfo)};
  if (!parsed.options) return "cannot read the connection string: " + parsed.error;
  if (!parsed.value("password").empty())
    return "the connection string carries a password: keep it in ~/.pgpass (or the file PGPASSFILE names), "
           "never on the command line";
  return std::nullopt;
}

// PQfinish is due even for a connection attempt that failed, so the handle is wrapped as soon as
// it exists and each early return in connect() frees it.
struct SqlConnection::Conn {
  PGconn* pg = nullptr;
  ~Conn() {
    if (pg) PQfinish(pg);
  }
};

// An unreadable string is not reported here: its values all read as empty, and connect() returns
// the problem.
SqlConnection::SqlConnection(std::string conninfo) : conninfo_(std::move(conninfo)) {
  ParsedOptions parsed(conninfo_);
  std::string host = parsed.value("host");
  if (host.empty()) host = parsed.value("hostaddr");
  if (host.empty() && !parsed.value("service").empty())
    last_server_ = "service " + parsed.value("service");
  else
    last_server_ = host_and_port(host, parsed.value("port"));
}

// Defined here, where Conn is complete, as unique_ptr needs for deleting it.
SqlConnection::~SqlConnection() = default;

std::optional<std::string> SqlConnection::connect() {
  // The old connection goes first, so any failure below leaves the object disconnected.
  conn_.reset();
  if (auto problem = connection_string_problem(conninfo_)) return problem;
  // The connection string's own settings come after ours and win: a server
  // that does not answer is given up after a while rather than waited for
  // as long as TCP would.
  const char* keys[] = {"connect_timeout", "fallback_application_name", "client_encoding", "dbname", nullptr};
  const char* values[] = {"10", "qmprog", "UTF8", conninfo_.c_str(), nullptr};
  auto c = std::make_unique<Conn>();
  // The final 1 makes libpq expand dbname as a connection string; with 0 the whole string would be
  // taken as a database's name.
  c->pg = PQconnectdbParams(keys, values, 1);
  if (!c->pg) return "out of memory";
  // Read before the status check, so that server() names the host tried even when the attempt
  // failed.
  if (const char* h = PQhost(c->pg); h && *h) last_server_ = host_and_port(h, trimmed(PQport(c->pg)));
  if (PQstatus(c->pg) != CONNECTION_OK) return trimmed(PQerrorMessage(c->pg));
  PQsetNoticeProcessor(c->pg, ignore_notice, nullptr);
  conn_ = std::move(c);
  return std::nullopt;
}

// PQstatus reports what libpq last saw and sends nothing: a server that has gone away shows only
// after a statement fails.
bool SqlConnection::connected() const { return conn_ && PQstatus(conn_->pg) == CONNECTION_OK; }

void SqlConnection::disconnect() { conn_.reset(); }

SqlResult SqlConnection::exec(std::string_view sql, const std::vector<SqlValue>& params) {
  SqlResult r;
  if (!connected()) {
    r.error = "not connected";
    r.connection_lost = true;
    return r;
  }
  std::vector<const char*> values;
  // These pointers borrow from params, which outlives the call; a null pointer is how libpq takes
  // an SQL NULL.
  for (const SqlValue& p : params) values.push_back(p ? p->c_str() : nullptr);
  std::string text(sql);
  PGresult* res = PQexecParams(conn_->pg, text.c_str(), static_cast<int>(values.size()), nullptr, values.data(),
                               nullptr, nullptr, 0);
  ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
    r.ok = true;
    // PQcmdTuples gives an empty string for commands without a count, which strtoul turns into 0;
    // for a SELECT it is the number of rows.
    r.affected = static_cast<size_t>(std::strtoul(PQcmdTuples(res), nullptr, 10));
    int rows = PQntuples(res), cols = PQnfields(res);
    r.rows.reserve(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
      SqlRow row;
      for (int j = 0; j < cols; ++j)
        row.push_back(PQgetisnull(res, i, j) ? SqlValue() : SqlValue(PQgetvalue(res, i, j)));
      r.rows.push_back(std::move(row));
    }
  } else {
    if (res) {
      r.error = trimmed(PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY));
      r.sqlstate = trimmed(PQresultErrorField(res, PG_DIAG_SQLSTATE));
    }
    // Without a result, or with one that has no primary message, the connection's own message
    // stands in.
    if (r.error.empty()) r.error = trimmed(PQerrorMessage(conn_->pg));
    r.connection_lost = PQstatus(conn_->pg) != CONNECTION_OK;
  }
  if (res) PQclear(res);
  return r;
}

std::string SqlConnection::server() const { return last_server_; }

}  // namespace qm
