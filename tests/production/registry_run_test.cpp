// SPDX-License-Identifier: GPL-2.0-or-later
// qmprog program with the registry: every capcode 1 reserved before its
// pager is written, a run that stops before the next pager where the
// registry cannot be trusted, the dealer's allocation, and --continue's
// refusals.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "image/fields.h"
#include "production/production_rig.h"
#include "records/log_entries.h"
#include "registry/pg_registry.h"
#include "support/pg_cluster.h"

namespace qm::test {
namespace {

using Memory = SimulatedPager::Memory;

constexpr const char* kHeader =
    "time,operation,result,port,agent_code,pager_agent_code,capcode1,enable1,capcode2,enable2,capcode3,"
    "enable3,capcode4,enable4,capcode5,enable5,capcode6,enable6,next_capcode1,next_capcode2,batch\r\n";

// One finished record in kHeader's column order. capcode1 goes in as the text given, without a
// check, so a caller can pass a malformed one; next_capcode1 stays 30021 whatever is passed.
std::string row(const std::string& capcode1, const std::string& batch = "EARLIER") {
  return "2026-01-05T10:00:00+01:00,program,complete,/dev/parport0,12,12," + capcode1 +
         ",ON,900000,ON,1900000,ON,1030018,ON,1234567,OFF,1234567,OFF,30021,," + batch + "\r\n";
}

// A pager's memory packs its rows end to end, kPagerRowBytes each, while the image spaces them
// kRowBytes apart. Each row is put back at its image offset over a default block, because
// capcode() reads the image layout.
uint32_t capcode1_in(const Memory& m) {
  WorkingBlock b = default_block();
  for (int r = 0; r < kImageRows; ++r)
    for (int i = 0; i < kPagerRowBytes; ++i)
      b[static_cast<size_t>(r * kRowBytes + i)] = m[static_cast<size_t>(r * kPagerRowBytes + i)];
  return capcode(std::span(b).first<kImageBytes>(), 1);
}

// The capcodes 1 our pagers left with: taken out, or still in their cradles.
std::multiset<uint32_t> capcodes_in_pagers(ProductionRig& rig) {
  // A multiset, so that a capcode 1 held by two pagers shows up twice and fails a comparison that
  // a set would let pass.
  std::multiset<uint32_t> out;
  auto ours = [](const Memory& m) {
    // The field's image offset is turned into an offset in the pager's packed rows: the row is
    // byte / kRowBytes, the column byte % kRowBytes. 0x12 is the agent code the rig's constructor
    // puts in kConfig.
    return m[static_cast<size_t>(field::agent_code.byte / kRowBytes * kPagerRowBytes +
                                 field::agent_code.byte % kRowBytes)] == 0x12;
  };
  for (auto& [name, script] : rig.cradles) {
    for (const Memory& m : script.taken_out)
      if (ours(m)) out.insert(capcode1_in(m));
    std::string bytes = rig.read(name);
    Memory m{};
    // read() gives an empty string for a file it cannot open, so a cradle without a full memory
    // file adds nothing.
    if (bytes.size() != m.size()) continue;
    std::copy(bytes.begin(), bytes.end(), m.begin());
    // Fewer pagers taken out than programmed means the last one programmed is still in the cradle:
    // with 2 runs and 1 taken out, the file holds the second. With equal counts that pager is
    // already in taken_out and must not be counted again.
    if (ours(m) && script.taken_out.size() < static_cast<size_t>(script.programming_runs)) out.insert(capcode1_in(m));
  }
  return out;
}

// Gives kConfig's bytes with only capcode 1 changed. The value is not checked here, so that a test
// can hand the command one outside its limits, such as 5.
std::string config_with_capcode1(ProductionRig& rig, uint32_t c1) {
  std::string cfg = rig.read(ProductionRig::kConfig);
  WorkingBlock b = default_block();
  std::copy(cfg.begin(), cfg.end(), b.begin());
  set_capcode(std::span(b).first<kImageBytes>(), 1, c1);
  return std::string(b.begin(), b.begin() + kBlockBytes);
}

// Without --step the same capcode 1 is due in each of the four cradles, so whichever reserves
// 30018 first writes it and the next to ask is refused.
TEST(RegistryRun, FourCradlesWithoutAStepWriteOnePagerAndRefuseTheSecond) {
  ProductionRig rig;
  for (int i = 1; i <= 4; ++i) rig.cradles["cradle" + std::to_string(i) + ".sim"].seed = 40 + i;
  auto r = rig.run(with_cradles({"program", ProductionRig::kConfig, "--once"}, 4));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("capcode 1 30018 "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("the run stopped before that pager was written"), std::string::npos) << r.err;
  EXPECT_EQ(capcodes_in_pagers(rig), (std::multiset<uint32_t>{30018}));
  // The counter goes up only for a claim of at least 2000 writes, so a pager that was merely
  // probed or identified does not count.
  EXPECT_EQ(rig.programming_runs.load(), 1);

  // Without a log the run still gives none of its own capcodes twice.
  ProductionRig bare;
  // A second rig, so that the first one's log and pagers play no part: the refusal has to come
  // from what this run itself gave out.
  r = bare.run(with_cradles({"program", ProductionRig::kConfig, "--once", "--no-log"}, 4));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(capcodes_in_pagers(bare), (std::multiset<uint32_t>{30018}));
}

// Whatever makes the logs untrustworthy after the second pager: the run
// writes no third one, says which log, and ends in failure.
TEST(RegistryRun, ALogThatCannotBeTrustedMidRunStopsItBeforeTheNextPager) {
  struct Case {
    const char* what;
    // Runs in the cradle's thread, through after_run, when the second transfer has ended but its
    // record is not yet written.
    std::function<void(ProductionRig&)> spoil;
    const char* said;
  };
  const std::string log = "programming-log.csv";
  Case cases[] = {
      {"full", [](ProductionRig& rig) { rig.files.fail = [](std::string_view call) { return call == "append" ? -ENOSPC : 0; }; },
       "a record could not be written to the log"},
      {"removed", [&](ProductionRig& rig) { std::filesystem::remove(rig.path(log)); }, "programming-log.csv"},
      {"renamed", [&](ProductionRig& rig) { std::filesystem::rename(rig.path(log), rig.path("old.csv")); },
       "programming-log.csv"},
      {"replaced", [&](ProductionRig& rig) {
         // The new file is written aside and renamed over the log, so the path leads to a
         // different, well-formed file that lacks the first pager's record. Writing to the log's
         // own path would have kept the same file.
         rig.write("new.csv", kHeader);
         std::filesystem::rename(rig.path("new.csv"), rig.path(log));
       }, "programming-log.csv"},
      {"padded capcode", [&](ProductionRig& rig) { rig.write(log, rig.read(log) + row(" 30090")); }, "line 3"},
      {"hex capcode", [&](ProductionRig& rig) { rig.write(log, rig.read(log) + row("0x7542")); }, "line 3"},
      {"out of range", [&](ProductionRig& rig) { rig.write(log, rig.read(log) + row("2097152")); }, "line 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProductionRig rig;
    rig.write(log, kHeader);
    rig.after_run = [&](int runs) {
      // The second pager's record is still to come: spoil the log after it.
      if (runs == 2) c.spoil(rig);
    };
    // One cradle, so no other pager is under way when the log is spoiled and the count of two is
    // exact. --count 5 leaves three pagers due, so the run cannot simply have reached its end.
    auto r = rig.run(with_cradles({"program", ProductionRig::kConfig, "--step", "1", "--count", "5"}, 1));
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(rig.programming_runs.load(), 2) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  }
}

TEST(RegistryRun, TheAllocationIsKeptAndTheRunEndsAtItsTop) {
  ProductionRig rig;
  // The file has a comment line, a blank line, a single capcode and a comment after a value. The
  // gap from 30020 to 30024 is what the run meets.
  rig.write("ranges.txt", "# the carrier's list\n30000-30019\n\n30025   # one capcode\n");
  auto r = rig.run(with_cradles({"program", ProductionRig::kConfig, "--step", "1", "--count", "5", "--ranges",
                                 "ranges.txt"}, 1));
  EXPECT_EQ(r.status, 1) << r.err;  // two of five
  // Stepping by one from 30018 gives 30018 and 30019; 30020 falls in the gap, and the run stops
  // there instead of jumping on to 30025.
  EXPECT_EQ(capcodes_in_pagers(rig), (std::multiset<uint32_t>{30018, 30019}));
  EXPECT_NE(r.err.find("capcode 1 30020 is outside the allocation 30000-30019, 30025"), std::string::npos) << r.err;

  // The top of the last range ends a run without a count, which is then good.
  ProductionRig top;
  // No --count here, so using up the range is the expected end: 30018, 30019 and 30020 are given
  // and the status is 0, where falling short of a count gave 1.
  auto t = top.run(with_cradles({"program", ProductionRig::kConfig, "--step", "1", "--range", "30010-30020",
                                 "--no-log"}, 1));
  EXPECT_EQ(t.status, 0) << t.err;
  EXPECT_EQ(capcodes_in_pagers(top), (std::multiset<uint32_t>{30018, 30019, 30020}));
  EXPECT_NE(t.err.find("the allocation 30010-30020 is used up"), std::string::npos) << t.err;

  // Never past 2097151 to 0, nor under 8, with or without an allocation.
  ProductionRig edge;
  // Two pagers fit below the limit, 2097150 and 2097151; the third of --count 3 would need
  // 2097152.
  edge.write("top.cfg", config_with_capcode1(edge, 2097150));
  edge.write("low.cfg", config_with_capcode1(edge, 5));
  auto e = edge.run(with_cradles({"program", "top.cfg", "--step", "1", "--count", "3"}, 1));
  EXPECT_EQ(e.status, 1) << e.err;
  // Looked at before the next run, which opens the same cradle file as empty and may put a factory
  // pager in, losing sight of one still in its cradle.
  EXPECT_EQ(capcodes_in_pagers(edge), (std::multiset<uint32_t>{2097150, 2097151}));
  e = edge.run(with_cradles({"program", "low.cfg", "--step", "1", "--count", "3", "--no-log"}, 1));
  EXPECT_EQ(e.status, 1) << e.err;
  EXPECT_NE(e.err.find("capcode 1 5 is outside the allocation 8-2097151; nothing was written"), std::string::npos)
      << e.err;
  // The counter carries over from one run() to the next on the same rig: both are top.cfg's
  // pagers, so low.cfg had none written.
  EXPECT_EQ(edge.programming_runs.load(), 2);
}

TEST(RegistryRun, BadRangesAreRefusedNamingTheLine) {
  ProductionRig rig;
  rig.write("ranges.txt", "30000-30019\n# fine\n3x\n");
  auto r = rig.run(with_cradles({"program", ProductionRig::kConfig, "--ranges", "ranges.txt"}, 1));
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("ranges.txt:3: '3x' is no range"), std::string::npos) << r.err;
  // In turn: the ends reversed, a start below the lowest capcode 8, no upper end, and no number. A
  // bad word on the command line ends with status 2, a bad ranges file with 3.
  for (const char* bad : {"30019-30000", "1-20", "30000-", "x"}) {
    r = rig.run(with_cradles({"program", ProductionRig::kConfig, "--range", bad}, 1));
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.err.find("--range: '" + std::string(bad) + "'"), std::string::npos) << r.err;
  }
  EXPECT_EQ(rig.programming_runs.load(), 0);
}

TEST(RegistryRun, ContinueRefusesABatchWithNoRecordOrOtherIncreases) {
  ProductionRig rig;
  auto r = rig.run(with_cradles({"program", ProductionRig::kConfig, "--step", "1", "--batch", "ORDER-40",
                                 "--continue"}, 1));
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("qmprog: no record of batch ORDER-40 in programming-log.csv: name the first desk's log with "
                       "--registry, or start the batch without --continue"),
            std::string::npos)
      << r.err;
  // Gives the batch two records made with --step 1,2, so that the next --continue fails on its
  // increases and not for want of a record.
  r = rig.run(with_cradles({"program", ProductionRig::kConfig, "--step", "1,2", "--batch", "ORDER-40", "--count",
                            "2"}, 1));
  ASSERT_EQ(r.status, 0) << r.err;
  r = rig.run(with_cradles({"program", ProductionRig::kConfig, "--step", "1", "--batch", "ORDER-40", "--continue"}, 1));
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("batch ORDER-40 was given with --step 1,2, not --step 1 as --step says"), std::string::npos)
      << r.err;
  // Both come from the middle run; the two refused ones wrote no pager.
  EXPECT_EQ(rig.programming_runs.load(), 2);
}

// Where the batch itself gave the capcode, the way on is --continue; the
// way to give it twice is told last.
TEST(RegistryRun, TheRefusalNamesContinueBeforeAllowRepeat) {
  ProductionRig rig;
  ASSERT_EQ(rig.run(with_cradles({"program", ProductionRig::kConfig, "--batch", "B", "--once"}, 1)).status, 0);
  // Starts again at 30018, which batch B has just given, but without --continue.
  auto r = rig.run(with_cradles({"program", ProductionRig::kConfig, "--batch", "B", "--step", "1", "--once"}, 1));
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("; nothing was written (--continue --batch B goes on after the batch's last pair; "
                       "--allow-repeat gives it again)"),
            std::string::npos)
      << r.err;
  // The batch's increases where they are not --step's.
  ProductionRig stepped;
  // Here the batch was stepped with 1,2 and the repeat asks for 1, so the advice has to name the
  // batch's own --step as well: --continue with --step 1 would be refused.
  ASSERT_EQ(stepped.run(with_cradles({"program", ProductionRig::kConfig, "--batch", "B", "--step", "1,2", "--count",
                                      "2"}, 1)).status, 0);
  auto s = stepped.run(with_cradles({"program", ProductionRig::kConfig, "--batch", "B", "--step", "1", "--once"}, 1));
  EXPECT_NE(s.err.find("(--continue --batch B --step 1,2 (the batch's increases) goes on after the batch's last "
                       "pair; --allow-repeat gives it again)"),
            std::string::npos)
      << s.err;
  // Batch C has given nothing and 30018 belongs to B, so --continue is no way on and only
  // --allow-repeat is offered.
  r = rig.run(with_cradles({"program", ProductionRig::kConfig, "--batch", "C", "--step", "1", "--once"}, 1));
  EXPECT_NE(r.err.find("; nothing was written (--allow-repeat gives it again)"), std::string::npos) << r.err;
  // --continue takes the batch on after it.
  r = rig.run(with_cradles({"program", ProductionRig::kConfig, "--batch", "B", "--step", "1", "--once",
                            "--continue"}, 1));
  // B's one record was made without --step, and that does not count as other increases: --step 1
  // is accepted and the pair after 30018 is 30019.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("complete: capcode 1 30019"), std::string::npos) << r.out;
}

// The server stopped between pagers: the next pager is not written, and the
// cradle says why.
TEST(RegistryRun, AServerStoppedMidRunWritesNothingMore) {
  if (!PgCluster::bin_folder()) GTEST_SKIP() << "no PostgreSQL server is installed";
  PgCluster server;
  std::string db = server.new_database();
  // The registry has to be set up in the new database before the run reserves in it.
  ASSERT_FALSE(PgRegistry(db).init().failure);
  // Rebuilds the connection string as a URI for --registry. The name is cut from after "dbname="
  // (7 characters) to the end, so it must come last in db. A host that is a folder path makes
  // libpq connect through the Unix socket there.
  std::string uri = "postgresql:///" + db.substr(db.rfind("dbname=") + 7) + "?host=" + server.folder().string() +
                    "&user=postgres";
  ProductionRig rig;
  // 30018 was reserved while the server still ran, and its transfer is over when the server stops.
  // The second pager's reservation is the one that cannot be made, with two of the three still
  // due.
  rig.after_run = [&](int runs) {
    if (runs == 1) server.stop();
  };
  auto r = rig.run(with_cradles({"program", ProductionRig::kConfig, "--step", "1", "--count", "3", "--registry", uri},
                                1));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(rig.programming_runs.load(), 1);
  EXPECT_NE(r.err.find("cannot be reached: nothing written"), std::string::npos) << r.err;
  EXPECT_EQ(capcodes_in_pagers(rig), (std::multiset<uint32_t>{30018}));
}

}  // namespace
}  // namespace qm::test
