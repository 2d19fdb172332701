// SPDX-License-Identifier: GPL-2.0-or-later
#include "registry/registry_server.h"

#include <cstdlib>
#include <fstream>
#include <optional>

namespace qm::test {

PgCluster* shared_server() {
  static std::optional<PgCluster> server = []() -> std::optional<PgCluster> {
    if (const char* file = std::getenv("QM_REGISTRY_SERVER")) {
      std::ifstream in(file);
      std::string folder;
      if (std::getline(in, folder) && !folder.empty()) return PgCluster::adopt(folder);
    }
    if (!PgCluster::bin_folder()) return std::nullopt;
    return std::optional<PgCluster>(std::in_place);
  }();
  return server ? &*server : nullptr;
}

void RegistryTest::SetUp() {
  PgCluster* server = shared_server();
  if (!server) GTEST_SKIP() << "no PostgreSQL server is installed";
  conninfo = server->new_database();
  registry = std::make_unique<PgRegistry>(conninfo);
  RegistryInit made = registry->init();
  ASSERT_FALSE(made.failure) << *made.failure;
}

CapcodeClaim claim(uint32_t c1, const std::string& desk, const std::string& port, const std::string& batch) {
  return {c1, c1 + 1000, desk, port, batch, 0x42};
}

}  // namespace qm::test
