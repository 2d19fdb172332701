// SPDX-License-Identifier: GPL-2.0-or-later
// Real qmprog program processes started together on simulated cradles, on
// one shared log, on logs of their own that name each other's, and on one
// server: 0 capcodes 1 in two pagers, counted from the pagers' files and
// from the logs. And a desk killed mid-run, and a server that is down.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "image/block.h"
#include "image/fields.h"
#include "records/log_entries.h"
#include "registry/registry_server.h"
#include "sim/simulated_pager.h"
#include "support/agent_dir.h"
#include "support/temp_dir.h"

namespace qm::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uint32_t kFirst = 40000;

struct Bench {
  Bench() {
    auto agent = agent_file(0x12, 0x34, 0x56);
    std::ofstream(dir.path / "QM300P2.DAT", std::ios::binary).write(reinterpret_cast<const char*>(agent.data()),
                                                                      static_cast<std::streamsize>(agent.size()));
    std::ofstream(dir.path / "pw") << "123456\n";
    fs::permissions(dir.path / "pw", fs::perms::owner_read | fs::perms::owner_write);
    WorkingBlock b = default_block();
    set(b, field::agent_code, 0x12);
    set_capcode(std::span(b).first<kImageBytes>(), 1, kFirst);
    std::ofstream(dir.path / "batch.cfg", std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), kBlockBytes);
  }

  // The desks' commands started together; their exit statuses.
  std::vector<int> race(const std::vector<std::string>& commands) {
    std::string script = "cd '" + dir.path.string() + "' || exit 1\n";
    for (size_t i = 0; i < commands.size(); ++i)
      script += "( " + commands[i] + " >out" + std::to_string(i) + " 2>err" + std::to_string(i) + "; echo $? >status" +
                std::to_string(i) + " ) &\n";
    script += "wait\n";
    std::ofstream(dir.path / "race.sh") << script;
    EXPECT_EQ(std::system(("sh '" + (dir.path / "race.sh").string() + "'").c_str()), 0);
    std::vector<int> statuses;
    for (size_t i = 0; i < commands.size(); ++i) statuses.push_back(std::stoi(text("status" + std::to_string(i))));
    return statuses;
  }

  std::string text(const std::string& name) const {
    std::ifstream in(dir.path / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // A desk: its cradles (each a factory-fresh pager of its own, named
  // apart by blanks), the rest of its options.
  std::string desk(const std::vector<std::string>& sims, const std::string& rest) const {
    std::string c = "'" QMPROG_PATH "' program batch.cfg --once --password-file pw --quiet";
    for (const std::string& names : sims) {
      std::istringstream each(names);
      for (std::string s; each >> s;) {
        std::ofstream(dir.path / s);
        c += " -s " + s;
      }
    }
    return c + " " + rest;
  }

  // The capcode 1 of every pager this station programmed, from its file.
  std::multiset<uint32_t> in_pagers() const {
    std::multiset<uint32_t> out;
    for (const auto& e : fs::directory_iterator(dir.path)) {
      if (e.path().extension() != ".sim") continue;
      std::string bytes = text(e.path().filename().string());
      SimulatedPager::Memory m{};
      if (bytes.size() != m.size()) continue;
      std::copy(bytes.begin(), bytes.end(), m.begin());
      WorkingBlock b = default_block();
      for (int r = 0; r < kImageRows; ++r)
        for (int i = 0; i < kPagerRowBytes; ++i)
          b[static_cast<size_t>(r * kRowBytes + i)] = m[static_cast<size_t>(r * kPagerRowBytes + i)];
      if (b[field::agent_code.byte] == 0x12) out.insert(capcode(std::span(b).first<kImageBytes>(), 1));
    }
    return out;
  }

  // The capcodes 1 of the complete records in these logs.
  std::multiset<uint32_t> in_logs(const std::vector<std::string>& logs) const {
    std::multiset<uint32_t> out;
    for (const std::string& l : logs)
      parse_log(l, text(l), [&](const ProgramEntry& e) {
        if (e.result == LinkResult::complete && e.capcode1) out.insert(e.capcode1->value);
      });
    return out;
  }

  TempDir dir;
};

size_t twice(const std::multiset<uint32_t>& c) {
  size_t n = 0;
  for (auto it = c.begin(); it != c.end(); it = c.upper_bound(*it)) n += c.count(*it) > 1;
  return n;
}

std::string sims(int desk, int cradles, int round) {
  std::string out;
  for (int c = 0; c < cradles; ++c) out += " d" + std::to_string(desk) + "c" + std::to_string(c) + "r" + std::to_string(round) + ".sim";
  return out;
}

// Every desk on the same capcode 1 (no --step): one pager gets it.
void desks_race_for_one_capcode(bool own_logs) {
  for (int desks : {2, 8}) {
    {
      for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(std::to_string(desks) + (own_logs ? " own logs" : " one log") + ", round " + std::to_string(round));
        Bench bench;
        std::vector<std::string> logs, commands;
        for (int d = 0; d < desks; ++d) logs.push_back(own_logs ? "desk" + std::to_string(d) + ".csv" : "shared.csv");
        for (const std::string& l : logs) std::ofstream(bench.dir.path / l);
        for (int d = 0; d < desks; ++d) {
          std::string rest = "--log " + logs[static_cast<size_t>(d)];
          if (own_logs)
            for (int o = 0; o < desks; ++o)
              if (o != d) rest += " --registry " + logs[static_cast<size_t>(o)];
          commands.push_back(bench.desk({"d" + std::to_string(d) + ".sim"}, rest));
        }
        std::vector<int> statuses = bench.race(commands);
        // One desk, or none where each found another's check under way.
        auto pagers = bench.in_pagers();
        EXPECT_LE(pagers.size(), 1u);
        EXPECT_EQ(pagers.size(), pagers.count(kFirst));
        EXPECT_EQ(static_cast<size_t>(std::count(statuses.begin(), statuses.end(), 0)), pagers.size());
        std::set<std::string> distinct(logs.begin(), logs.end());
        EXPECT_EQ(bench.in_logs({distinct.begin(), distinct.end()}), pagers);
      }
    }
  }
}

TEST(ProgramRace, DesksOnOneLogGiveACapcodeOnce) { desks_race_for_one_capcode(false); }
TEST(ProgramRace, DesksOnEachOthersLogsGiveACapcodeOnce) { desks_race_for_one_capcode(true); }

// Two desks going on with one batch share its sequence: every pager a
// capcode of its own.
TEST(ProgramRace, TwoDesksContinuingOneBatchGiveEachCapcodeOnce) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    Bench bench;
    ASSERT_EQ(bench.race({bench.desk({"first.sim"}, "--step 1 --batch B --log shared.csv")}), std::vector<int>{0});
    std::vector<int> statuses = bench.race({bench.desk({sims(0, 3, round)}, "--step 1 --batch B --continue --log shared.csv"),
                                            bench.desk({sims(1, 3, round)}, "--step 1 --batch B --continue --log shared.csv")});
    EXPECT_EQ(statuses, (std::vector<int>{0, 0})) << bench.text("err0") << bench.text("err1");
    auto pagers = bench.in_pagers();
    EXPECT_EQ(pagers.size(), 7u);
    EXPECT_EQ(twice(pagers), 0u);
    EXPECT_EQ(twice(bench.in_logs({"shared.csv"})), 0u);
    EXPECT_EQ(bench.in_logs({"shared.csv"}), pagers);
  }
}

// A libpq URI for the test server's database.
std::string uri_of(const std::string& conninfo) {
  std::istringstream words(conninfo);
  std::map<std::string, std::string> kv;
  for (std::string w; words >> w;) kv[w.substr(0, w.find('='))] = w.substr(w.find('=') + 1);
  return "postgresql:///" + kv["dbname"] + "?host=" + kv["host"] + "&user=" + kv["user"];
}

// Eight desks going on with one batch on one server.
TEST_F(RegistryTest, EightDesksContinuingOneBatchOnOneServerGiveEachCapcodeOnce) {
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::string db = round == 0 ? conninfo : shared_server()->new_database();
    PgRegistry reg(db);
    ASSERT_FALSE(reg.init().failure);
    std::string uri = uri_of(db);
    Bench bench;
    ASSERT_EQ(bench.race({bench.desk({"first.sim"}, "--step 1 --batch R --desk desk9 --registry '" + uri + "'")}),
              std::vector<int>{0}) << bench.text("err0");
    std::vector<std::string> commands;
    for (int d = 0; d < 8; ++d)
      commands.push_back(bench.desk({sims(d, 2, round)}, "--step 1 --batch R --continue --desk desk" +
                                                              std::to_string(d) + " --log d" + std::to_string(d) +
                                                              ".csv --registry '" + uri + "'"));
    std::vector<int> statuses = bench.race(commands);
    EXPECT_EQ(statuses, std::vector<int>(8, 0)) << bench.text("err0");
    auto pagers = bench.in_pagers();
    EXPECT_EQ(pagers.size(), 17u);
    EXPECT_EQ(twice(pagers), 0u);
    std::string failure;
    std::multiset<uint32_t> given;
    for (const RegisteredCapcode& r : reg.list("R", failure))
      if (r.state == CapcodeState::given) given.insert(r.claim.capcode1);
    ASSERT_EQ(failure, "");
    EXPECT_EQ(given, pagers);
  }
}

// A desk killed mid-run keeps its capcode taken: on the logs (its
// reservation nobody holds), and on the server (until its next start).
TEST_F(RegistryTest, ADeskKilledMidRunKeepsItsCapcodeTaken) {
  for (bool server : {false, true}) {
    SCOPED_TRACE(server ? "server" : "logs");
    Bench bench;
    std::string where = server ? " --registry '" + uri_of(conninfo) + "'" : "";
    pid_t pid = ::fork();
    if (pid == 0) {
      fs::current_path(bench.dir.path);
      std::string cmd = bench.desk({"killed.sim"}, "--batch K" + where) + " >/dev/null 2>&1";
      ::execl("/bin/sh", "sh", "-c", ("exec " + cmd).c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Until its run marker shows the write under way.
    for (int i = 0; i < 200 && bench.text("programming-log.csv").empty(); ++i) {
      bool marked = false;
      for (const auto& e : fs::directory_iterator(bench.dir.path))
        marked = marked || e.path().filename().string().find(".running") != std::string::npos;
      if (marked) break;
      std::this_thread::sleep_for(20ms);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    // Another desk, another batch, the same capcode 1.
    auto statuses = bench.race({bench.desk({"other.sim"}, "--batch O --desk other" + where)});
    EXPECT_EQ(statuses, std::vector<int>{1}) << bench.text("err0");
    EXPECT_NE(bench.text("err0").find("capcode 1 40000"), std::string::npos) << bench.text("err0");
    auto pagers = bench.in_pagers();
    EXPECT_LE(pagers.size(), 1u);  // the killed desk's pager, if it got so far
    EXPECT_EQ(twice(pagers), 0u);
    // The killed desk starts again: its run marker settles the capcode held,
    // and its batch programs that pager again with it.
    statuses = bench.race({bench.desk({"killed.sim"}, "--batch K" + where)});
    EXPECT_EQ(statuses, std::vector<int>{0}) << bench.text("err0");
    EXPECT_EQ(bench.in_pagers(), (std::multiset<uint32_t>{kFirst}));
  }
}

// A server that cannot be reached: nothing is written, and the message says so.
TEST(ProgramRace, AServerThatIsDownWritesNothing) {
  if (!PgCluster::bin_folder()) GTEST_SKIP() << "no PostgreSQL server is installed";
  PgCluster own;
  std::string conninfo = own.new_database();
  {
    PgRegistry r(conninfo);
    ASSERT_FALSE(r.init().failure);
  }
  own.stop();
  Bench bench;
  auto statuses = bench.race({bench.desk({"p.sim"}, "--registry '" + uri_of(conninfo) + "'")});
  EXPECT_EQ(statuses, std::vector<int>{3});
  EXPECT_NE(bench.text("err0").find("cannot be reached: nothing written"), std::string::npos) << bench.text("err0");
  EXPECT_TRUE(bench.in_pagers().empty());
}

}  // namespace
}  // namespace qm::test
