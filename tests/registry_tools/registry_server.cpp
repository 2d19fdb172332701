// SPDX-License-Identifier: GPL-2.0-or-later
// The registry tests' server for a whole CTest run: started before the
// first of them and stopped after the last (a fixture), each test taking a
// database of its own on it.
//   registry_server start FILE   starts one, its folder written to FILE
//   registry_server stop FILE    stops it and removes its folder

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/pg_cluster.h"

namespace {

void stop_named_in(const std::string& file) {
  std::ifstream in(file);
  std::string folder;
  if (!std::getline(in, folder) || folder.empty()) return;
  qm::test::PgCluster::adopt(folder, true);  // stopped and removed as it goes
  std::filesystem::remove(file);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::string(argv[1]) != "start" && std::string(argv[1]) != "stop")) {
    std::fprintf(stderr, "usage: registry_server start|stop FILE\n");
    return 2;
  }
  try {
    // One left over by a run that was stopped half-way goes first.
    stop_named_in(argv[2]);
    if (std::string(argv[1]) == "stop") return 0;
    if (!qm::test::PgCluster::bin_folder()) {
      std::printf("no PostgreSQL server is installed: the registry tests skip\n");
      return 0;
    }
    qm::test::PgCluster server;
    std::ofstream(argv[2]) << server.folder().string() << "\n";
    server.keep_running();
    std::printf("server in %s\n", server.folder().c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "registry_server: %s\n", e.what());
    return 1;
  }
}
