// SPDX-License-Identifier: GPL-2.0-or-later
// The PostgreSQL registry against a real server: the reservation, its
// states, the rule for a pager programmed again, and what the server
// itself refuses.

#include <gtest/gtest.h>

#include "platform/database/sql_connection.h"
#include "registry/registry_server.h"
#include "support/temp_dir.h"

namespace qm::test {
namespace {

using Outcome = Reservation::Outcome;

std::vector<RegisteredCapcode> listed(PgRegistry& r, const std::optional<std::string>& batch = std::nullopt) {
  std::string failure;
  auto rows = r.list(batch, failure);
  EXPECT_EQ(failure, "");
  return rows;
}

TEST_F(RegistryTest, InitTwiceChangesNothingTheSecondTime) {
  ASSERT_EQ(registry->reserve(claim(30018)).outcome, Outcome::reserved);
  RegistryInit again = registry->init();
  ASSERT_FALSE(again.failure) << *again.failure;
  EXPECT_FALSE(again.created);
  EXPECT_EQ(again.version, kRegistrySchemaVersion);
  ASSERT_EQ(listed(*registry).size(), 1u);  // the rows stay
  SqlConnection db(conninfo);
  ASSERT_FALSE(db.connect());
  EXPECT_EQ(db.exec("SELECT count(*) FROM qmprog_schema").rows.at(0).at(0), "1");
}

TEST_F(RegistryTest, ANewerSchemaIsNotTouched) {
  SqlConnection db(conninfo);
  ASSERT_FALSE(db.connect());
  ASSERT_TRUE(db.exec("UPDATE qmprog_schema SET version = 2").ok);
  RegistryInit r = registry->init();
  ASSERT_TRUE(r.failure);
  EXPECT_NE(r.failure->find("is of version 2, newer than this qmprog knows (1)"), std::string::npos) << *r.failure;
}

TEST_F(RegistryTest, AReservationIsTakenUntilReleasedAndAGivenOneForGood) {
  Reservation first = registry->reserve(claim(30018, "desk-a", "/dev/parport0"));
  ASSERT_EQ(first.outcome, Outcome::reserved) << first.why;
  EXPECT_FALSE(first.again);
  // Another desk, and another cradle of the same desk and batch.
  for (const CapcodeClaim& other : {claim(30018, "desk-b", "usb:A1"), claim(30018, "desk-a", "/dev/parport1")}) {
    Reservation r = registry->reserve(other);
    ASSERT_EQ(r.outcome, Outcome::taken);
    ASSERT_TRUE(r.holder);
    EXPECT_EQ(r.holder->claim.port, "/dev/parport0");
    EXPECT_EQ(r.holder->state, CapcodeState::reserved);
    EXPECT_NE(r.why.find("capcode 1 30018 is reserved since "), std::string::npos) << r.why;
  }
  // Nothing written: free again, for anyone.
  EXPECT_FALSE(registry->release(30018));
  EXPECT_TRUE(listed(*registry).empty());
  EXPECT_FALSE(registry->release(30018));  // already free
  ASSERT_EQ(registry->reserve(claim(30018, "desk-b", "usb:A1")).outcome, Outcome::reserved);
  EXPECT_FALSE(registry->settle(30018, CapcodeState::given));
  EXPECT_FALSE(registry->settle(30018, CapcodeState::given));  // settled again: no error
  auto rows = listed(*registry);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].state, CapcodeState::given);
  EXPECT_EQ(rows[0].claim.desk, "desk-b");
  EXPECT_EQ(rows[0].claim.capcode2, 31018u);
  EXPECT_EQ(rows[0].claim.agent_code, 0x42);
  EXPECT_FALSE(rows[0].reserved_at.empty());
  EXPECT_FALSE(rows[0].settled_at.empty());
  // Given is for good: its own batch, desk and cradle are refused too.
  Reservation again = registry->reserve(claim(30018, "desk-b", "usb:A1"));
  EXPECT_EQ(again.outcome, Outcome::taken);
  EXPECT_NE(again.why.find("capcode 1 30018 was given on "), std::string::npos) << again.why;
  EXPECT_EQ(*registry->release(30018), "capcode 1 30018 is not reserved: it is given");
  EXPECT_EQ(*registry->settle(30018, CapcodeState::held), "capcode 1 30018 is not reserved: it is given");
  EXPECT_EQ(*registry->settle(40000, CapcodeState::given), "capcode 1 40000 is not reserved: it is free");
}

TEST_F(RegistryTest, TheLookUpOfOneCapcode1FindsItOnlyGiven) {
  std::string failure;
  ASSERT_EQ(registry->reserve(claim(30018)).outcome, Outcome::reserved);
  EXPECT_FALSE(registry->given(30018, failure)) << "reserved, not given";
  ASSERT_FALSE(registry->settle(30018, CapcodeState::given));
  auto g = registry->given(30018, failure);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->claim.capcode1, 30018u);
  EXPECT_FALSE(g->settled_at.empty());
  ASSERT_EQ(registry->reserve(claim(30019)).outcome, Outcome::reserved);
  ASSERT_FALSE(registry->settle(30019, CapcodeState::held));
  EXPECT_FALSE(registry->given(30019, failure));
  EXPECT_FALSE(registry->given(40000, failure));
  EXPECT_EQ(failure, "");
}

// Who may take over a held capcode 1: the pager programmed again.
struct AgainCase {
  const char* name;
  CapcodeClaim holder, claim;
  Outcome outcome;
};

class ProgrammedAgain : public RegistryTest, public ::testing::WithParamInterface<AgainCase> {};

TEST_P(ProgrammedAgain, TakesOverAHeldCapcodeOnlyForItsOwnBatchOrCradle) {
  const AgainCase& c = GetParam();
  ASSERT_EQ(registry->reserve(c.holder).outcome, Outcome::reserved);
  ASSERT_FALSE(registry->settle(c.holder.capcode1, CapcodeState::held));
  Reservation r = registry->reserve(c.claim);
  ASSERT_EQ(r.outcome, c.outcome) << r.why;
  auto rows = listed(*registry);
  ASSERT_EQ(rows.size(), 1u);
  if (c.outcome == Outcome::taken) {
    EXPECT_EQ(rows[0].state, CapcodeState::held);
    EXPECT_NE(r.why.find("is held since"), std::string::npos) << r.why;
    EXPECT_NE(r.why.find("that pager may hold it"), std::string::npos) << r.why;
    return;
  }
  EXPECT_TRUE(r.again);
  EXPECT_EQ(rows[0].state, CapcodeState::reserved);
  EXPECT_EQ(rows[0].claim.port, c.claim.port);
  // While it is reserved again, no one else has it, its own batch neither.
  EXPECT_EQ(registry->reserve(claim(30018, "desk-z", "usb:Z", c.claim.batch)).outcome, Outcome::taken);
  // Nothing written on the second try: held as before, not free.
  EXPECT_FALSE(registry->release(30018));
  rows = listed(*registry);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].state, CapcodeState::held);
  // Written this time: given.
  ASSERT_EQ(registry->reserve(c.claim).outcome, Outcome::reserved);
  EXPECT_FALSE(registry->settle(30018, CapcodeState::given));
  EXPECT_EQ(listed(*registry).at(0).state, CapcodeState::given);
}

INSTANTIATE_TEST_SUITE_P(
    Rule, ProgrammedAgain,
    ::testing::Values(
        AgainCase{"SameBatchOtherDesk", claim(30018, "desk-a", "p0", "B1"), claim(30018, "desk-b", "p9", "B1"),
                  Outcome::reserved},
        AgainCase{"SameBatchSameCradle", claim(30018, "desk-a", "p0", "B1"), claim(30018, "desk-a", "p0", "B1"),
                  Outcome::reserved},
        AgainCase{"OtherBatch", claim(30018, "desk-a", "p0", "B1"), claim(30018, "desk-a", "p0", "B2"),
                  Outcome::taken},
        AgainCase{"NoBatchSameCradle", claim(30018, "desk-a", "p0", ""), claim(30018, "desk-a", "p0", ""),
                  Outcome::reserved},
        AgainCase{"NoBatchOtherCradle", claim(30018, "desk-a", "p0", ""), claim(30018, "desk-a", "p1", ""),
                  Outcome::taken},
        AgainCase{"NoBatchOtherDesk", claim(30018, "desk-a", "p0", ""), claim(30018, "desk-b", "p0", ""),
                  Outcome::taken},
        AgainCase{"BatchAfterNone", claim(30018, "desk-a", "p0", ""), claim(30018, "desk-a", "p0", "B1"),
                  Outcome::taken},
        AgainCase{"NoneAfterBatch", claim(30018, "desk-a", "p0", "B1"), claim(30018, "desk-a", "p0", ""),
                  Outcome::taken}),
    [](const ::testing::TestParamInfo<AgainCase>& i) { return std::string(i.param.name); });

TEST_F(RegistryTest, AReservationIsNeverTakenOverEvenByItsOwnCradle) {
  // The run that reserved it may still be writing it; a run that died is
  // settled from its marker.
  ASSERT_EQ(registry->reserve(claim(30018)).outcome, Outcome::reserved);
  EXPECT_EQ(registry->reserve(claim(30018)).outcome, Outcome::taken);
}

TEST_F(RegistryTest, TheServerRefusesACapcode1OutsideItsRange) {
  for (uint32_t c1 : {0u, 7u, 2097152u}) {
    Reservation r = registry->reserve(claim(c1));
    EXPECT_EQ(r.outcome, Outcome::taken) << c1;
    EXPECT_NE(r.why.find("is outside 8 to 2097151: nothing written"), std::string::npos) << r.why;
  }
  for (uint32_t c1 : {8u, 2097151u}) EXPECT_EQ(registry->reserve(claim(c1)).outcome, Outcome::reserved) << c1;
  // The table's own CHECK, for any other program writing to it.
  SqlConnection db(conninfo);
  ASSERT_FALSE(db.connect());
  for (const char* c1 : {"7", "2097152"}) {
    SqlResult r = db.exec(
        "INSERT INTO qmprog_capcodes (capcode1, state, capcode2, desk, port) VALUES ($1, 'given', 0, 'd', 'p')", {c1});
    EXPECT_FALSE(r.ok) << c1;
    EXPECT_EQ(r.sqlstate, "23514") << r.error;
  }
  EXPECT_EQ(listed(*registry).size(), 2u);
}

TEST_F(RegistryTest, ListsOneBatchOrAll) {
  for (uint32_t c1 = 100; c1 < 106; ++c1) {
    CapcodeClaim cl = claim(c1, "desk-a", "p0", c1 % 2 ? "odd" : "even");
    ASSERT_EQ(registry->reserve(cl).outcome, Outcome::reserved);
  }
  ASSERT_FALSE(registry->settle(101, CapcodeState::held));
  ASSERT_FALSE(registry->release(103));  // free: not listed
  auto odd = listed(*registry, "odd");
  ASSERT_EQ(odd.size(), 2u);
  EXPECT_EQ(odd[0].claim.capcode1, 101u);
  EXPECT_EQ(odd[0].state, CapcodeState::held);
  EXPECT_EQ(odd[1].claim.capcode1, 105u);
  EXPECT_EQ(listed(*registry).size(), 5u);
  EXPECT_TRUE(listed(*registry, "none").empty());
}

TEST_F(RegistryTest, AConnectionCutBetweenPagersIsMadeAgain) {
  ASSERT_EQ(registry->reserve(claim(100)).outcome, Outcome::reserved);
  SqlConnection admin(conninfo);
  ASSERT_FALSE(admin.connect());
  SqlResult cut = admin.exec(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = current_database() AND pid <> "
      "pg_backend_pid()");
  ASSERT_TRUE(cut.ok) << cut.error;
  ASSERT_EQ(cut.rows.size(), 1u);
  EXPECT_FALSE(registry->settle(100, CapcodeState::given));
  Reservation r = registry->reserve(claim(101));
  EXPECT_EQ(r.outcome, Outcome::reserved) << r.why;
  EXPECT_EQ(listed(*registry).size(), 2u);
}

TEST_F(RegistryTest, ADeskNeedsSelectInsertAndUpdateOnTheOneTable) {
  SqlConnection admin(conninfo);
  ASSERT_FALSE(admin.connect());
  std::string role = "desk_" + admin.exec("SELECT current_database()").rows.at(0).at(0).value_or("");
  for (std::string sql : {"CREATE ROLE " + role + " LOGIN",
                          "GRANT SELECT, INSERT, UPDATE ON qmprog_capcodes TO " + role})
    ASSERT_TRUE(admin.exec(sql).ok) << sql;
  SqlConnection as_desk(conninfo + " user=" + role);  // the last user named wins
  ASSERT_FALSE(as_desk.connect());
  EXPECT_EQ(as_desk.exec("SELECT current_user").rows.at(0).at(0), role);
  EXPECT_EQ(as_desk.exec("DELETE FROM qmprog_capcodes").sqlstate, "42501");  // not allowed, not needed
  PgRegistry desk(conninfo + " user=" + role);
  ASSERT_EQ(desk.reserve(claim(100)).outcome, Outcome::reserved) << desk.last_error();
  EXPECT_FALSE(desk.settle(100, CapcodeState::given));
  ASSERT_EQ(desk.reserve(claim(101)).outcome, Outcome::reserved);
  EXPECT_FALSE(desk.settle(101, CapcodeState::held));
  ASSERT_EQ(desk.reserve(claim(101)).outcome, Outcome::reserved);  // its batch again
  EXPECT_FALSE(desk.release(101));
  ASSERT_EQ(desk.reserve(claim(102)).outcome, Outcome::reserved);
  EXPECT_FALSE(desk.release(102));
  EXPECT_EQ(desk.reserve(claim(100)).outcome, Outcome::taken);
  EXPECT_EQ(listed(desk).size(), 2u);
}

TEST(RegistryConnection, APasswordInTheConnectionStringIsRefusedUnshown) {
  for (const char* uri : {"postgresql://desk:s3cret@db.example/pagers", "host=db.example password=s3cret"}) {
    auto problem = connection_string_problem(uri);
    ASSERT_TRUE(problem) << uri;
    EXPECT_NE(problem->find("keep it in ~/.pgpass"), std::string::npos) << *problem;
    EXPECT_EQ(problem->find("s3cret"), std::string::npos) << *problem;
  }
  for (const char* fine : {"postgresql://desk@db.example/pagers?sslmode=verify-full", "service=pagers"})
    EXPECT_FALSE(connection_string_problem(fine)) << fine;
  EXPECT_TRUE(connection_string_problem("postgresql://[::1"));
}

TEST(RegistryConnection, AServerThatCannotBeReachedGetsNothingWritten) {
  TempDir nowhere;  // a socket folder where no server listens
  PgRegistry registry("host=" + nowhere.path.string() + " port=5999 dbname=pagers");
  Reservation r = registry.reserve(claim(30018));
  EXPECT_EQ(r.outcome, Outcome::unreachable);
  EXPECT_EQ(r.why, "the registry at " + nowhere.path.string() + ":5999 cannot be reached: nothing written");
  EXPECT_NE(registry.last_error().find("No such file or directory"), std::string::npos) << registry.last_error();
}

}  // namespace
}  // namespace qm::test
