// SPDX-License-Identifier: GPL-2.0-or-later
// qmprog registry init, import and show against a real server, and a
// server stopped under a desk.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>

#include "cli/registry_commands.h"
#include "platform/host/posix_file_system.h"
#include "records/log_csv.h"
#include "registry/registry_server.h"
#include "support/json_value.h"
#include "support/temp_dir.h"

namespace qm::test {
namespace {

CommandResult registry(const std::vector<std::string>& words) {
  PosixFileSystem fs;
  std::vector<std::string> args{"registry"};
  args.insert(args.end(), words.begin(), words.end());
  return registry_command(fs, args, "desk-a");
}

LogRecord programmed(uint32_t c1, LinkResult result, const std::string& batch = "B1") {
  LogRecord r;
  r.time = "2024-03-05T14:07:09+01:00";
  r.operation = LinkOperation::program;
  r.result = result;
  r.port = "/dev/parport0";
  r.agent = 0x42;
  r.capcodes = std::array<LoggedCapcode, 6>{};
  (*r.capcodes)[0] = {c1, true};
  (*r.capcodes)[1] = {c1 + 1, true};
  r.batch = batch;
  return r;
}

void write_log(const std::filesystem::path& path, const std::vector<LogRecord>& records) {
  std::ofstream out(path, std::ios::binary);
  out << csv_header();
  for (const LogRecord& r : records) out << csv_line(r);
}

class RegistryCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    PgCluster* server = shared_server();
    if (!server) GTEST_SKIP() << "no PostgreSQL server is installed";
    conninfo = server->new_database();
  }
  std::string conninfo;
  TempDir dir;
};

TEST_F(RegistryCommand, InitTwiceSetsUpOnce) {
  CommandResult first = registry({"init", conninfo});
  EXPECT_EQ(first.status, kRegistryDone) << first.err;
  EXPECT_NE(first.out.find(" is set up (schema version 1)\n"), std::string::npos) << first.out;
  CommandResult second = registry({"init", conninfo});
  EXPECT_EQ(second.status, kRegistryDone) << second.err;
  EXPECT_NE(second.out.find(" was set up already (schema version 1): nothing changed\n"), std::string::npos)
      << second.out;
}

TEST_F(RegistryCommand, ImportsTheCapcodesOfALongLogInOneGo) {
  ASSERT_EQ(registry({"init", conninfo}).status, kRegistryDone);
  std::vector<LogRecord> records;
  for (uint32_t i = 0; i < 100000; ++i) records.push_back(programmed(10000 + i, LinkResult::complete));
  records.push_back(programmed(5, LinkResult::complete));                 // under the range: left out
  records.push_back(programmed(10007, LinkResult::complete, "B2"));       // given twice: the first stays
  records.push_back(programmed(200000, LinkResult::interrupted, "B3"));   // may be half written: held
  records.push_back(programmed(200001, LinkResult::read_back_differs));  // may hold it: held
  records.push_back(programmed(10001, LinkResult::interrupted));          // completed earlier: given
  records.push_back(programmed(200002, LinkResult::empty_cradle));        // nothing written
  write_log(dir.path / "log.csv", records);
  auto started = std::chrono::steady_clock::now();
  CommandResult r = registry({"import", "--desk", "shop-1", conninfo, (dir.path / "log.csv").string()});
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  std::printf("imported 100,000 records in %lld ms\n", static_cast<long long>(ms.count()));
  ASSERT_EQ(r.status, kRegistryDone) << r.err;
  EXPECT_NE(r.out.find("imported 100002 capcodes from 1 log into the registry at "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("; 2 already there"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("line 100002: capcode 1 5 is outside 8 to 2097151; left out"), std::string::npos) << r.err;

  CommandResult again = registry({"import", conninfo, (dir.path / "log.csv").string()});
  EXPECT_EQ(again.status, kRegistryDone) << again.err;
  EXPECT_NE(again.out.find("imported 0 capcodes from 1 log"), std::string::npos) << again.out;

  CommandResult shown = registry({"show", "--json", conninfo});
  ASSERT_EQ(shown.status, kRegistryDone) << shown.err;
  std::string why;
  auto json = parse_json(shown.out, why);
  ASSERT_TRUE(json) << why;
  EXPECT_EQ((*json)["given"].number, 100000);
  EXPECT_EQ((*json)["held"].number, 2);
  EXPECT_EQ((*json)["reserved"].number, 0);
  const JsonValue& capcodes = (*json)["capcodes"];
  ASSERT_EQ(capcodes.array.size(), 100002u);
  const JsonValue& first = capcodes[0];
  EXPECT_EQ(first["capcode1"].number, 10000);
  EXPECT_EQ(first["state"].string, "given");
  EXPECT_EQ(first["capcode2"].number, 10001);
  EXPECT_EQ(first["desk"].string, "shop-1");
  EXPECT_EQ(first["port"].string, "/dev/parport0");
  EXPECT_EQ(first["batch"].string, "B1");
  EXPECT_EQ(first["agent_code"].kind, JsonValue::Kind::null);  // a log does not tell it
  EXPECT_EQ(capcodes[7]["batch"].string, "B1");                 // 10007 stays its first run's
  EXPECT_EQ(capcodes[1]["state"].string, "given");               // 10001
  EXPECT_EQ(capcodes[100000]["state"].string, "held");
  EXPECT_EQ(capcodes[100000]["batch"].string, "B3");

  CommandResult held = registry({"show", conninfo, "--batch", "B3"});
  ASSERT_EQ(held.status, kRegistryDone) << held.err;
  EXPECT_NE(held.out.find("200000  HELD     200001  shop-1  /dev/parport0  B3     -      2024-03-05T"), std::string::npos) << held.out;
  EXPECT_NE(held.out.find("\n1 capcode taken of batch B3: 0 given, 1 HELD, 0 RESERVED\n"
                          "HELD: the pager may hold it; taken until its batch programs it again\n"),
            std::string::npos)
      << held.out;
}

TEST_F(RegistryCommand, AFileThatIsNoLogImportsNothing) {
  ASSERT_EQ(registry({"init", conninfo}).status, kRegistryDone);
  write_log(dir.path / "good.csv", {programmed(30018, LinkResult::complete)});
  std::ofstream(dir.path / "bad.csv") << "not,a,log\r\n";
  CommandResult r = registry({"import", conninfo, (dir.path / "good.csv").string(), (dir.path / "bad.csv").string()});
  EXPECT_EQ(r.status, kRegistryUnusable);
  EXPECT_NE(r.err.find("bad.csv: not a programming log"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("nothing imported"), std::string::npos) << r.err;
  CommandResult shown = registry({"show", conninfo});
  EXPECT_NE(shown.out.find("no capcode taken in the registry at "), std::string::npos) << shown.out;
}

TEST_F(RegistryCommand, UsageErrorsAndAnUnusableServer) {
  struct Case {
    std::vector<std::string> words;
    int status;
    std::string said;
  };
  TempDir nowhere;
  std::string unreachable = "host=" + nowhere.path.string() + " dbname=x";
  const Case cases[] = {
      {{}, kRegistryUsageError, "registry needs init, import or show"},
      {{"drop", conninfo}, kRegistryUsageError, "registry has no command 'drop'"},
      {{"show"}, kRegistryUsageError, "registry show needs a URI"},
      {{"import", conninfo}, kRegistryUsageError, "registry import needs a URI and a log"},
      {{"show", "--desk", "x", conninfo}, kRegistryUsageError, "registry show has no option '--desk'"},
      {{"show", conninfo, "--batch"}, kRegistryUsageError, "option '--batch' needs a value"},
      {{"init", conninfo, "extra"}, kRegistryUsageError, "unexpected argument 'extra'"},
      {{"init", "postgresql://desk:s3cret@localhost/pagers"}, kRegistryUsageError, "keep it in ~/.pgpass"},
      {{"init", unreachable}, kRegistryUnusable, "cannot be reached"},
      {{"show", unreachable}, kRegistryUnusable, "cannot be reached"},
      {{"show", conninfo}, kRegistryUnusable, "cannot be read"},  // no init yet
  };
  for (const Case& c : cases) {
    CommandResult r = registry(c.words);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("s3cret"), std::string::npos) << r.err;
  }
}

TEST(RegistryServerStopped, NothingIsWrittenWithoutAReservation) {
  if (!PgCluster::bin_folder()) GTEST_SKIP() << "no PostgreSQL server is installed";
  PgCluster own;  // this one is stopped mid-way
  PgRegistry desk(own.new_database());
  ASSERT_FALSE(desk.init().failure);
  ASSERT_EQ(desk.reserve(claim(30018)).outcome, Reservation::Outcome::reserved);
  own.stop();
  Reservation r = desk.reserve(claim(30019));
  EXPECT_EQ(r.outcome, Reservation::Outcome::unreachable);
  EXPECT_EQ(r.why, "the registry at " + own.folder().string() + " cannot be reached: nothing written");
  std::optional<std::string> settled = desk.settle(30018, CapcodeState::given);
  ASSERT_TRUE(settled);
  EXPECT_EQ(*settled, "the registry at " + own.folder().string() + " cannot be reached: capcode 1 30018 stays reserved");
  own.start();
  // The reservation made before stays; the one refused was never made. The
  // same registry connects again by itself.
  std::string failure;
  auto rows = desk.list(std::nullopt, failure);
  ASSERT_EQ(failure, "");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].claim.capcode1, 30018u);
  EXPECT_EQ(rows[0].state, CapcodeState::reserved);
  EXPECT_FALSE(desk.settle(30018, CapcodeState::given));
  EXPECT_EQ(desk.reserve(claim(30019)).outcome, Reservation::Outcome::reserved);
}

}  // namespace
}  // namespace qm::test
