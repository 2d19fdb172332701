// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The server the registry tests share: the one CTest started for the run
// (QM_REGISTRY_SERVER names the file that holds its folder), else one of
// this test program's own, stopped when it ends. Each test takes a
// database of its own on it.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "registry/pg_registry.h"
#include "support/pg_cluster.h"

namespace qm::test {

// None where no PostgreSQL server is installed.
PgCluster* shared_server();

// A fresh database with the registry's tables, and the registry on it.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override;

  std::string conninfo;
  std::unique_ptr<PgRegistry> registry;
};

// A desk's claim on capcode 1 c1.
CapcodeClaim claim(uint32_t c1, const std::string& desk = "desk-a", const std::string& port = "/dev/parport0",
                   const std::string& batch = "B1");

}  // namespace qm::test
