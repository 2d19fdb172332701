// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A throw-away PostgreSQL server from the system's packages (initdb and
// pg_ctl), in a folder of its own: its socket there, no TCP port, trust for
// local connections, removed with the folder. Run as the postgres user
// where the tests run as root, which the server refuses.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm::test {

class PgCluster {
 public:
  // durable: the server syncs as a real one does (for the benchmark);
  // the tests' server does not.
  explicit PgCluster(bool durable = false);
  // The server another process started in folder: left running when this
  // value goes, unless taken over (then stopped and removed with it).
  static PgCluster adopt(const std::filesystem::path& folder, bool take_over = false);
  // Left running when this value goes, for another process to adopt.
  void keep_running() { owned_ = false; }
  ~PgCluster();
  PgCluster(PgCluster&& o) noexcept;
  PgCluster(const PgCluster&) = delete;
  PgCluster& operator=(const PgCluster&) = delete;
  PgCluster& operator=(PgCluster&&) = delete;

  // The folder of initdb, pg_ctl and postgres, where a server is installed.
  static std::optional<std::filesystem::path> bin_folder();

  const std::filesystem::path& folder() const { return folder_; }
  // A libpq connection string for database db.
  std::string conninfo(const std::string& db = "postgres") const;
  // A new empty database, and its connection string.
  std::string new_database();

  void start();
  void stop();  // fast: connections are cut

 private:
  struct Adopted {};
  explicit PgCluster(Adopted) {}
  void run(const std::string& what, const std::vector<std::string>& args) const;

  std::filesystem::path folder_;
  bool owned_ = false;
  bool durable_ = false;
};

}  // namespace qm::test
