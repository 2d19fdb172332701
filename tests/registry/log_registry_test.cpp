// SPDX-License-Identifier: GPL-2.0-or-later
#include "registry/log_registry.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "files/record_file.h"
#include "records/log_csv.h"
#include "support/temp_dir.h"
#include "support/test_files.h"

namespace qm {
namespace {

// Every capcode taken, or a batch's, with no trouble reading them.
std::vector<RegisteredCapcode> list_of(ReservationRegistry& r, const std::optional<std::string>& batch) {
  std::string failure;
  auto rows = r.list(batch, failure);
  EXPECT_EQ(failure, "");
  return rows;
}

using Outcome = Reservation::Outcome;
namespace fs = std::filesystem;

constexpr const char* kTime = "2027-01-02T10:00:00+01:00";

std::string record_line(uint32_t c1, std::string_view result, std::string batch = "B1",
                        std::string port = "/dev/parport0") {
  LogRecord rec;
  rec.time = kTime;
  rec.operation = LinkOperation::program;
  rec.result = *result_of_text(result);
  rec.port = std::move(port);
  rec.agent = 0x5A;
  rec.pager_agent = 0x5A;
  rec.capcodes = {{{c1, true}, {900000, true}, {0, false}, {0, false}, {0, false}, {0, false}}};
  rec.batch = std::move(batch);
  return csv_line(rec);
}

struct RegistryRig {
  test::TempDir dir;
  test::TestFiles files{dir.path.string()};
  RecordFile records{files, "programming log"};

  std::string at(const std::string& name) const { return (dir.path / name).string(); }
  std::unique_ptr<LogRegistry> desk(std::vector<std::string> logs = {"a.csv"}, std::string name = "desk1") {
    return std::make_unique<LogRegistry>(files, std::move(logs),
                                         LogRegistry::Owner{std::move(name), 4242, [] { return std::string(kTime); }});
  }
  void append(const std::string& log, const std::string& line) {
    ASSERT_FALSE(records.append_one(log, csv_header(), line));
  }
  void write(const std::string& log, const std::string& text) { std::ofstream(at(log), std::ios::binary) << text; }
  std::vector<std::string> reservations() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path))
      if (e.path().filename().string().find(".capcode1-") != std::string::npos)
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

CapcodeClaim claim(uint32_t c1, std::string batch = "B1", std::string port = "/dev/parport0") {
  return {c1, 900000, "desk1", std::move(port), std::move(batch), 0x5A};
}

// Reserved beside every log, visible to another process's check at once
// (another registry has descriptors of its own, as another process has),
// told with who holds it; released, it is free; given, it is taken for
// good and its record tells the refusal.
TEST(LogRegistry, AReservationIsSeenByEveryOtherDeskUntilItIsSettled) {
  RegistryRig rig;
  auto one = rig.desk({"a.csv", "b.csv"});
  auto two = rig.desk({"b.csv", "a.csv", "b.csv"}, "desk2");
  ASSERT_EQ(one->reserve(claim(30018)).outcome, Outcome::reserved);
  EXPECT_EQ(rig.reservations(), (std::vector<std::string>{"a.csv.capcode1-30018", "b.csv.capcode1-30018"}));

  Reservation r = two->reserve(claim(30018, "B2", "usb:FT2"));
  ASSERT_EQ(r.outcome, Outcome::taken);
  ASSERT_TRUE(r.holder);
  EXPECT_EQ(r.holder->state, CapcodeState::reserved);
  EXPECT_EQ(r.holder->claim.desk, "desk1");
  EXPECT_EQ(r.why,
            std::string("capcode 1 30018 is being programmed since ") + kTime + " at /dev/parport0 on desk1, batch B1");
  EXPECT_EQ(one->reserve(claim(30018)).outcome, Outcome::taken) << "twice in one process too";
  auto listed = list_of(*two, std::nullopt);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].state, CapcodeState::reserved);
  EXPECT_EQ(listed[0].claim.desk, "desk1");

  EXPECT_EQ(one->release(30018), std::nullopt);
  EXPECT_TRUE(rig.reservations().empty());
  ASSERT_EQ(two->reserve(claim(30018, "B2", "usb:FT2")).outcome, Outcome::reserved);
  rig.append("b.csv", record_line(30018, "complete", "B2", "usb:FT2"));
  EXPECT_EQ(two->settle(30018, CapcodeState::given), std::nullopt);
  EXPECT_TRUE(rig.reservations().empty());

  for (auto* desk : {one.get(), two.get()}) {
    r = desk->reserve(claim(30018, "B2", "usb:FT2"));
    EXPECT_EQ(r.outcome, Outcome::taken);
    EXPECT_EQ(r.why, std::string("capcode 1 30018 was given on ") + kTime + " at usb:FT2, batch B2");
  }
  EXPECT_EQ(one->pairs_of("B2"), (std::vector<std::pair<uint32_t, uint32_t>>{{30018, 900000}}));
  EXPECT_TRUE(rig.reservations().empty()) << "a refusal leaves nothing behind";
}

// settle(given) without the record in a log (the log could not take it)
// keeps the capcode held rather than free; settle(held) keeps it too.
TEST(LogRegistry, WhatIsNotOnRecordStaysHeld) {
  RegistryRig rig;
  auto one = rig.desk();
  ASSERT_EQ(one->reserve(claim(30018)).outcome, Outcome::reserved);
  auto why = one->settle(30018, CapcodeState::given);
  ASSERT_TRUE(why);
  EXPECT_EQ(*why, "capcode 1 30018 is in no log: kept held");
  ASSERT_EQ(one->reserve(claim(30019)).outcome, Outcome::reserved);
  EXPECT_EQ(one->settle(30019, CapcodeState::held), std::nullopt);
  EXPECT_EQ(rig.reservations(), (std::vector<std::string>{"a.csv.capcode1-30018", "a.csv.capcode1-30019"}));

  auto two = rig.desk({"a.csv"}, "desk2");
  for (uint32_t c1 : {30018u, 30019u}) {
    Reservation r = two->reserve(claim(c1, "B2"));
    EXPECT_EQ(r.outcome, Outcome::taken);
    ASSERT_TRUE(r.holder);
    EXPECT_EQ(r.holder->state, CapcodeState::held);
    EXPECT_EQ(r.why, "capcode 1 " + std::to_string(c1) + " is held since " + kTime +
                         " at /dev/parport0 on desk1, batch B1: that pager may hold it");
  }
  auto listed = list_of(*two, std::nullopt);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].state, CapcodeState::held);
  EXPECT_EQ(listed[1].claim.capcode1, 30019u);
  // The agent programs that pager again at the same cradle.
  ASSERT_EQ(one->reserve(claim(30019)).outcome, Outcome::reserved);
  EXPECT_EQ(two->reserve(claim(30019, "B2")).outcome, Outcome::taken);
}

// The owner gone without settling (killed, the power): its reservation is
// held. The same batch programs that pager again (it settles the
// reservation, no repeat); another batch is refused; once given, even the
// same batch is.
TEST(LogRegistry, AReservationWhoseOwnerIsGoneIsHeldForItsBatch) {
  RegistryRig rig;
  rig.desk()->reserve(claim(30018));  // destroyed at once: the owner is gone
  auto two = rig.desk({"a.csv"}, "desk2");
  EXPECT_EQ(two->reserve(claim(30018, "B2")).outcome, Outcome::taken);
  EXPECT_EQ(two->reserve(claim(30018, "")).outcome, Outcome::taken);
  ASSERT_EQ(two->reserve(claim(30018, "B1", "usb:FT2")).outcome, Outcome::reserved);
  EXPECT_EQ(two->release(30018), std::nullopt) << "that pager was not in the cradle";
  EXPECT_EQ(two->reserve(claim(30018, "B2")).outcome, Outcome::taken) << "the earlier pager holds it still";
  ASSERT_EQ(two->reserve(claim(30018, "B1", "usb:FT2")).outcome, Outcome::reserved);
  auto three = rig.desk({"a.csv"}, "desk3");
  Reservation r = three->reserve(claim(30018));
  EXPECT_EQ(r.outcome, Outcome::taken) << "taken over and held again by a live run";
  EXPECT_EQ(r.holder->claim.port, "usb:FT2");
  rig.append("a.csv", record_line(30018, "complete"));
  EXPECT_EQ(two->settle(30018, CapcodeState::given), std::nullopt);
  EXPECT_EQ(three->reserve(claim(30018)).outcome, Outcome::taken);
  EXPECT_TRUE(rig.reservations().empty());
}

// Died between its record and the settling: the record says given, for
// its own batch too, whatever the reservation left says.
TEST(LogRegistry, ARecordOutweighsTheReservationItsDeskLeft) {
  RegistryRig rig;
  rig.desk()->reserve(claim(30018));
  rig.append("a.csv", record_line(30018, "complete"));
  Reservation r = rig.desk({"a.csv"}, "desk2")->reserve(claim(30018));
  EXPECT_EQ(r.outcome, Outcome::taken);
  EXPECT_EQ(r.holder->state, CapcodeState::given);
  auto listed = list_of(*rig.desk({"a.csv"}, "desk2"), std::nullopt);
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].state, CapcodeState::given);
}

// Cradles in threads of one process share one registry: each pager its
// own capcode 1.
TEST(LogRegistry, CradlesInThreadsNeverShareACapcode) {
  RegistryRig rig;
  auto desk = rig.desk();
  constexpr int kCradles = 4, kPagers = 30;
  std::vector<std::vector<uint32_t>> written(kCradles);
  std::vector<std::thread> cradles;
  for (int i = 0; i < kCradles; ++i)
    cradles.emplace_back([&, i] {
      for (uint32_t c1 = 30018; written[static_cast<size_t>(i)].size() < kPagers; ++c1) {
        if (desk->reserve(claim(c1)).outcome != Outcome::reserved) continue;
        written[static_cast<size_t>(i)].push_back(c1);
        EXPECT_FALSE(rig.records.append_one("a.csv", csv_header(), record_line(c1, "complete")));
        EXPECT_EQ(desk->settle(c1, CapcodeState::given), std::nullopt);
      }
    });
  for (auto& t : cradles) t.join();
  std::set<uint32_t> all;
  for (const auto& w : written) all.insert(w.begin(), w.end());
  EXPECT_EQ(all.size(), size_t{kCradles * kPagers});
  EXPECT_EQ(list_of(*desk, std::nullopt).size(), size_t{kCradles * kPagers});
}

// The logs' own word: complete gives capcode 1, interrupted and a
// read-back that differs hold it (for their batch, which may program that
// pager again), a refusal or an empty cradle leaves it free.
TEST(LogRegistry, TheLogsGiveAndHoldByResult) {
  RegistryRig rig;
  rig.append("a.csv", record_line(100, "complete"));
  rig.append("a.csv", record_line(200, "interrupted"));
  rig.append("a.csv", record_line(300, "failure"));
  rig.append("a.csv", record_line(400, "refused"));
  rig.append("a.csv", record_line(500, "empty cradle"));
  rig.append("a.csv", record_line(600, "failure"));
  rig.append("a.csv", record_line(600, "complete"));
  auto desk = rig.desk();
  struct Case {
    uint32_t c1;
    std::string batch;
    Outcome outcome;
  } cases[] = {{100, "B1", Outcome::taken},    {200, "B2", Outcome::taken},    {200, "B1", Outcome::reserved},
               {300, "B2", Outcome::taken},    {300, "B1", Outcome::reserved}, {400, "B2", Outcome::reserved},
               {500, "B2", Outcome::reserved}, {600, "B1", Outcome::taken}};
  for (const Case& c : cases) {
    Reservation r = desk->reserve(claim(c.c1, c.batch));
    EXPECT_EQ(r.outcome, c.outcome) << c.c1 << " " << c.batch << ": " << r.why;
    if (r.outcome == Outcome::reserved) desk->release(c.c1);
  }
  auto listed = list_of(*desk, std::nullopt);
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed[0].state, CapcodeState::given);
  EXPECT_EQ(listed[1].state, CapcodeState::held);
  EXPECT_EQ(listed[1].claim.capcode1, 200u);
  EXPECT_EQ(listed[1].settled_at, kTime);
  EXPECT_EQ(listed[3].claim.capcode1, 600u);
  EXPECT_EQ(listed[3].state, CapcodeState::given);
  EXPECT_EQ(list_of(*desk, std::string("B9")).size(), 0u);
  // The look-up of one capcode 1 finds the given ones alone, as listed.
  std::string failure;
  for (uint32_t c1 : {100u, 600u}) {
    auto g = desk->given(c1, failure);
    ASSERT_TRUE(g) << c1;
    EXPECT_EQ(g->settled_at, kTime);
  }
  for (uint32_t c1 : {200u, 300u, 400u, 700u, 0u, 3000000u}) EXPECT_FALSE(desk->given(c1, failure)) << c1;
  EXPECT_EQ(failure, "");
}

// A row whose capcode 1 cannot be read, or is none, stops the reservation
// with the log and the line named, and leaves no reservation behind.
TEST(LogRegistry, ARowWhoseCapcode1CannotBeReadStopsIt) {
  struct Case {
    std::string capcode1;
    std::string why;
  } cases[] = {
      {" 30018", "capcode 1 ' 30018' is not a capcode"},       {"30018 ", "capcode 1 '30018 ' is not a capcode"},
      {"+30018", "capcode 1 '+30018' is not a capcode"},       {"0x7542", "capcode 1 '0x7542' is not a capcode"},
      {"30018.0", "capcode 1 '30018.0' is not a capcode"},     {"-30018", "capcode 1 '-30018' is not a capcode"},
      {"", "capcode 1 is empty in a complete programming"},    {"7", "capcode 1 '7' is out of 8..2097151"},
      {"2097152", "capcode 1 '2097152' is out of 8..2097151"}, {"99999999", "capcode 1 '99999999' is not a capcode"}};
  for (const Case& c : cases) {
    RegistryRig rig;
    std::string bad = record_line(31000, "complete");
    bad.replace(bad.find(",31000,"), 7, "," + csv_field(c.capcode1) + ",");
    rig.append("a.csv", record_line(30000, "complete"));
    rig.append("a.csv", bad);
    auto desk = rig.desk();
    Reservation r = desk->reserve(claim(40000));
    EXPECT_EQ(r.outcome, Outcome::unreachable) << c.capcode1;
    EXPECT_EQ(r.why, "a.csv line 3: " + c.why);
    EXPECT_TRUE(rig.reservations().empty());
  }
  RegistryRig rig;
  rig.append("a.csv", record_line(30000, "complete"));
  rig.append("a.csv", "2027-01-02T10:00:00+01:00,program,finished,x\r\n");
  EXPECT_EQ(rig.desk()->reserve(claim(40000)).why, "a.csv line 3: result 'finished' is not a result");
  rig.write("b.csv", "time,operation\r\n");
  EXPECT_EQ(rig.desk({"b.csv"})->reserve(claim(40000)).why,
            "b.csv: not a programming log: its first line is not the log's header");
  EXPECT_EQ(rig.desk({"b.csv"})->reserve(claim(7)).outcome, Outcome::unreachable);
}

// Mid-run the log goes, is renamed away, is replaced by another file:
// each stops the run, naming the log. Cut shorter and written again, it
// is read again whole, and what was seen in it stays seen.
TEST(LogRegistry, ALogThatChangesUnderTheRunIsNeverReadAsEmpty) {
  RegistryRig rig;
  rig.append("a.csv", record_line(30000, "complete"));
  auto desk = rig.desk({"a.csv", "b.csv"});
  ASSERT_EQ(desk->reserve(claim(40000)).outcome, Outcome::reserved);
  desk->release(40000);

  fs::rename(rig.at("a.csv"), rig.at("a.old"));
  EXPECT_EQ(desk->reserve(claim(40000)).why, "a.csv has gone: it held capcodes given");
  fs::rename(rig.at("a.old"), rig.at("a.csv"));
  ASSERT_EQ(desk->reserve(claim(40000)).outcome, Outcome::reserved) << "the same file back";
  desk->release(40000);

  rig.write("a.new", csv_header() + record_line(30000, "complete"));
  fs::rename(rig.at("a.new"), rig.at("a.csv"));
  EXPECT_EQ(desk->reserve(claim(40000)).why, "a.csv was replaced by another file");
  fs::remove(rig.at("a.csv"));
  EXPECT_EQ(desk->reserve(claim(40000)).why, "a.csv has gone: it held capcodes given");
  EXPECT_TRUE(rig.reservations().empty());

  auto other = rig.desk({"b.csv"});
  rig.append("b.csv", record_line(50000, "complete"));
  rig.append("b.csv", record_line(50001, "complete"));
  ASSERT_EQ(other->reserve(claim(40000)).outcome, Outcome::reserved);
  other->release(40000);
  fs::resize_file(rig.at("b.csv"), fs::file_size(rig.at("b.csv")) - 10);
  rig.append("b.csv", record_line(50002, "complete"));
  rig.append("b.csv", record_line(50003, "complete"));
  for (uint32_t c1 : {50000u, 50001u, 50002u, 50003u})
    EXPECT_EQ(other->reserve(claim(c1)).outcome, Outcome::taken) << c1;
  using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
  // Read again, each once; the torn row has lost its batch with its end.
  EXPECT_EQ(other->pairs_of("B1"), (Pairs{{50000, 900000}, {50002, 900000}, {50003, 900000}}));

  // Written over from the start, longer than before.
  std::string over = csv_header() + record_line(60000, "complete") + record_line(60001, "complete") +
                     record_line(60002, "complete") + record_line(60003, "complete");
  std::fstream(rig.at("b.csv"), std::ios::in | std::ios::out | std::ios::binary) << over;
  for (uint32_t c1 : {50000u, 60000u, 60003u}) EXPECT_EQ(other->reserve(claim(c1)).outcome, Outcome::taken) << c1;
  EXPECT_EQ(other->pairs_of("B1"), (Pairs{{60000, 900000}, {60001, 900000}, {60002, 900000}, {60003, 900000}}));
}

// A log that cannot be opened or read at a check stops the run, naming
// it, with what the system said; the reading once possible again goes on.
TEST(LogRegistry, ALogThatCannotBeReadStopsTheRun) {
  RegistryRig rig;
  rig.append("a.csv", record_line(30000, "complete"));
  auto desk = rig.desk();
  ASSERT_EQ(desk->reserve(claim(40000)).outcome, Outcome::reserved);
  desk->release(40000);
  rig.append("a.csv", record_line(30001, "complete"));
  struct Case {
    std::string call;
    int error;
    std::string why;
  } cases[] = {{"open", -EACCES, "a.csv: Permission denied"},
               {"read_at", -EIO, "a.csv cannot be read whole: Input/output error"},
               {"fstat", -EIO, "a.csv: Input/output error"}};
  for (const Case& c : cases) {
    rig.files.fail = [&](std::string_view call) { return call == c.call ? c.error : 0; };
    Reservation r = desk->reserve(claim(40000));
    EXPECT_EQ(r.outcome, Outcome::unreachable) << c.call;
    EXPECT_EQ(r.why, c.why);
    rig.files.fail = nullptr;
    EXPECT_TRUE(rig.reservations().empty()) << c.call;
  }
  EXPECT_EQ(desk->reserve(claim(30001)).outcome, Outcome::taken);
}

// A record still being written (no line end yet) is left for the next
// reading, which takes it whole; a quote that never closes, with lines
// after it, stops the run.
TEST(LogRegistry, OnlyWholeRowsAreRead) {
  RegistryRig rig;
  std::string line = record_line(30000, "complete");
  rig.write("a.csv", csv_header() + line.substr(0, 60));
  auto desk = rig.desk();
  ASSERT_EQ(desk->reserve(claim(30000)).outcome, Outcome::reserved);
  desk->release(30000);
  std::ofstream(rig.at("a.csv"), std::ios::binary | std::ios::app) << line.substr(60);
  EXPECT_EQ(desk->reserve(claim(30000)).outcome, Outcome::taken);

  rig.append("a.csv", record_line(30001, "complete", "\"open"));
  std::ofstream(rig.at("a.csv"), std::ios::binary | std::ios::app)
      << "2027,\"torn\r\n" + record_line(30002, "complete");
  EXPECT_EQ(desk->reserve(claim(40000)).why,
            "a.csv line 4: a quote opened here never closes, so no row from there on can be read");
}

// A disk that takes no reservation (full, failing) stops the run before
// anything is written, and leaves nothing behind.
TEST(LogRegistry, AReservationTheDiskCannotTakeReservesNothing) {
  for (std::string call : {"create_temp", "write_all", "sync", "rename_new"}) {
    RegistryRig rig;
    auto desk = rig.desk({"a.csv", "b.csv"});
    int calls = 0;
    // The second log's reservation fails: the first one's is taken back.
    rig.files.fail = [&](std::string_view c) { return c == call && ++calls == 2 ? -ENOSPC : 0; };
    Reservation r = desk->reserve(claim(30018));
    EXPECT_EQ(r.outcome, Outcome::unreachable) << call;
    EXPECT_EQ(r.why, "cannot reserve capcode 1 30018 beside b.csv: No space left on device") << call;
    rig.files.fail = nullptr;
    EXPECT_TRUE(rig.reservations().empty()) << call;
    EXPECT_EQ(desk->reserve(claim(30018)).outcome, Outcome::reserved) << call;
  }
}

// A file that only has a reservation's name is nobody's reservation: never
// taken, locked or removed, and the run is stopped rather than guess.
TEST(LogRegistry, AFileNamedLikeAReservationIsLeftAlone) {
  RegistryRig rig;
  rig.write("a.csv.capcode1-30018", "a trace\r\n");
  Reservation r = rig.desk()->reserve(claim(30018));
  EXPECT_EQ(r.outcome, Outcome::unreachable);
  EXPECT_EQ(r.why,
            rig.files.absolute("a.csv") + ".capcode1-30018 is not a reservation of capcode 1 30018: move it away");
  std::ifstream in(rig.at("a.csv.capcode1-30018"));
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a trace\r\n");
}

}  // namespace
}  // namespace qm
