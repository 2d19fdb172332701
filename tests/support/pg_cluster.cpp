// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/pg_cluster.h"

#include <pwd.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/database/sql_connection.h"

namespace qm::test {

namespace {

namespace fs = std::filesystem;

constexpr const char* kServerUser = "postgres";

bool as_root() { return ::geteuid() == 0; }

// Runs argv (as the server's user when we are root), its output to log;
// its exit status.
int run_command(std::vector<std::string> argv, const fs::path& log) {
  // The "--" ends runuser's own options, so flags such as -D reach the command itself.
  if (as_root()) argv.insert(argv.begin(), {"runuser", "-u", kServerUser, "--"});
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("cannot fork");
  if (pid == 0) {
    // execvp needs a null-terminated array of writable pointers; these point into the child's own
    // copy of argv.
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    // Opened for appending, since start and stop both log to pg_ctl.log.
    FILE* out = std::fopen(log.c_str(), "a");
    if (out) {
      ::dup2(::fileno(out), 1);
      ::dup2(::fileno(out), 2);
    }
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  // A wait broken by a signal is retried. 127 means the command could not be executed, 128 that it
  // was killed or the wait failed.
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return 128;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

std::string text_of(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

std::optional<fs::path> PgCluster::bin_folder() {
  // Debian keeps each major version apart; the newest installed is taken.
  std::vector<fs::path> found;
  // With an error code, a missing folder gives an empty loop instead of an exception, and the
  // result is nullopt.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator("/usr/lib/postgresql", ec))
    if (fs::exists(e.path() / "bin" / "initdb") && fs::exists(e.path() / "bin" / "pg_ctl")) found.push_back(e.path() / "bin");
  if (found.empty()) return std::nullopt;
  // Versions compare as numbers: as text, "10" would sort before "9".
  std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) {
    return std::stoi(a.parent_path().filename().string()) < std::stoi(b.parent_path().filename().string());
  });
  return found.back();
}

PgCluster::PgCluster(bool durable) : owned_(true), durable_(durable) {
  auto bin = bin_folder();
  if (!bin) throw std::runtime_error("no PostgreSQL server is installed (apt-get install postgresql)");
  // mkdtemp overwrites the X's in place, so pattern holds the real folder name afterwards.
  std::string pattern = (fs::temp_directory_path() / "qm-pg-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder for the server");
  folder_ = pattern;
  // The new folder belongs to root and is closed to others, so it must change hands before initdb
  // runs as postgres.
  if (as_root()) {
    struct passwd* pw = ::getpwnam(kServerUser);
    if (!pw) throw std::runtime_error("there is no postgres user to run the server as");
    if (::chown(folder_.c_str(), pw->pw_uid, pw->pw_gid) != 0) throw std::runtime_error("cannot give the folder to postgres");
  }
  run("initdb", {(*bin / "initdb").string(), "-D", (folder_ / "data").string(), "-A", "trust", "-U", "postgres",
                 "-N", "-E", "UTF8", "--locale=C"});
  start();
}

PgCluster PgCluster::adopt(const fs::path& folder, bool take_over) {
  PgCluster c{Adopted{}};
  c.folder_ = folder;
  c.owned_ = take_over;
  return c;
}

// The source keeps its path but gives up ownership, so its destructor neither stops the server nor
// removes the folder.
PgCluster::PgCluster(PgCluster&& o) noexcept : folder_(o.folder_), owned_(o.owned_), durable_(o.durable_) {
  o.owned_ = false;
}

PgCluster::~PgCluster() {
  if (!owned_ || folder_.empty()) return;
  // A destructor must not throw, and the folder is removed even when stopping fails.
  try {
    stop();
  } catch (...) {
  }
  std::error_code ignored;
  fs::remove_all(folder_, ignored);
}

void PgCluster::run(const std::string& what, const std::vector<std::string>& args) const {
  fs::path log = folder_ / (what + ".log");
  // pg_ctl sends the server's own messages to server.log, so both logs go into the error; one that
  // does not exist adds nothing.
  if (run_command(args, log) != 0)
    throw std::runtime_error(what + " failed: " + text_of(log) + text_of(folder_ / "server.log"));
}

void PgCluster::start() {
  // The socket goes into the folder that conninfo() names as host; libpq takes a host beginning
  // with a slash as a socket directory.
  std::string options = "-c listen_addresses='' -k " + folder_.string() + " -c max_connections=100";
  if (!durable_) options += " -c fsync=off -c synchronous_commit=off -c full_page_writes=off";
  run("pg_ctl", {(*bin_folder() / "pg_ctl").string(), "-D", (folder_ / "data").string(), "-l",
                 (folder_ / "server.log").string(), "-o", options, "-w", "start"});
}

void PgCluster::stop() {
  // The server keeps this file while it runs, so stopping a stopped server does nothing.
  if (!fs::exists(folder_ / "data" / "postmaster.pid")) return;
  run("pg_ctl", {(*bin_folder() / "pg_ctl").string(), "-D", (folder_ / "data").string(), "-m", "fast", "-w", "stop"});
}

std::string PgCluster::conninfo(const std::string& db) const {
  return "host=" + folder_.string() + " user=postgres dbname=" + db;
}

std::string PgCluster::new_database() {
  // The process id keeps names apart between processes sharing an adopted server, the counter
  // within one: process 4211 makes t4211_1, then t4211_2.
  static std::atomic<int> made{0};
  std::string name = "t" + std::to_string(::getpid()) + "_" + std::to_string(++made);
  SqlConnection admin(conninfo());
  if (auto why = admin.connect()) throw std::runtime_error("cannot reach the test server: " + *why);
  SqlResult r = admin.exec("CREATE DATABASE " + name);
  if (!r.ok) throw std::runtime_error("cannot make a database: " + r.error);
  return conninfo(name);
}

}  // namespace qm::test
