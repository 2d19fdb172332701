// SPDX-License-Identifier: GPL-2.0-or-later
// The programming log on a station with a simulated pager: one record per
// read, verify and programming run, and a log that cannot be written said
// once while the station goes on.
#include "records/programming_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <tuple>

#include "cli/log_report.h"
#include "image/fields.h"
#include "platform/host/posix_file_system.h"
#include "records/log_csv.h"
#include "records/log_entries.h"
#include "support/control_rig.h"
#include "support/link_rig.h"
#include "support/memory_append_file.h"
#include "support/temp_dir.h"
#include "support/test_files.h"
#include "support/text_checks.h"

namespace qm::test {
namespace {

constexpr const char* kLog = "programming-log.csv";
constexpr const char* kTime = "2024-03-05T14:07:09+01:00";

// Splits RFC 4180 text into records of fields.
std::vector<std::vector<std::string>> parse_csv(const std::string& text) {
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        rows.back().back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        rows.back().back() += c;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      rows.back().emplace_back();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      rows.emplace_back(1);
      ++i;
    } else {
      rows.back().back() += c;
    }
  }
  if (rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
  return rows;
}

using Record = std::map<std::string, std::string>;

struct LogRig : PagerRig {
  explicit LogRig(Cradle cradle = Cradle::printer_port) : PagerRig(cradle) { st.link_observer = &log; }

  MemoryAppendFile file;
  ProgrammingLog log{file, kLog, "sim:pager.bin", fixed_time};

  std::string log_text() { return file.files[kLog]; }
  // The records after the header, by column name.
  std::vector<Record> records() {
    auto rows = parse_csv(log_text());
    std::vector<Record> out;
    if (rows.empty()) return out;
    for (size_t r = 1; r < rows.size(); ++r) {
      EXPECT_EQ(rows[r].size(), rows[0].size()) << "record " << r;
      Record rec;
      for (size_t c = 0; c < rows[0].size() && c < rows[r].size(); ++c) rec[rows[0][c]] = rows[r][c];
      out.push_back(rec);
    }
    return out;
  }
  // Runs main-loop passes with these keys until they are used up.
  void keys_then_run(std::initializer_list<uint16_t> codes) {
    for (uint16_t k : codes) keys.press(k);
    run_passes(*this);
  }
  // Capcodes 1..6 = 1111, 2222 ... 6666, capcode 2 and 5 disabled, in the
  // working image and in the pager, which carries no agent code.
  void distinct_capcodes_everywhere() {
    for (int n = 1; n <= 6; ++n) {
      set_capcode(st.image(), n, 1111u * static_cast<unsigned>(n));
      if (capcode_enable(st.image(), n) != (n != 2 && n != 5)) toggle_capcode_enable(st.image(), n);
    }
    set(st.image(), field::agent_code, 0);
    pager.set_memory(image_pager_part());
    set(st.image(), field::agent_code, kAgent);
  }
};

void expect_capcodes(const Record& rec, const std::vector<std::string>& values, const std::vector<std::string>& enables) {
  for (size_t i = 0; i < 6; ++i) {
    std::string n = std::to_string(i + 1);
    EXPECT_EQ(rec.at("capcode" + n), values[i]) << "capcode " << n;
    EXPECT_EQ(rec.at("enable" + n), enables[i]) << "enable " << n;
  }
}

const std::vector<std::string> kDistinct{"1111", "2222", "3333", "4444", "5555", "6666"};
const std::vector<std::string> kDistinctEnables{"ON", "OFF", "ON", "ON", "OFF", "ON"};
const std::vector<std::string> kNone(6, "");

// The records of runs that reached the pager, on either cradle.
class PagerRecords : public ::testing::TestWithParam<Cradle> {
 protected:
  LogRig rig{GetParam()};
};

TEST_P(PagerRecords, ReadThenVerifyRecordWhatWasRead) {
  rig.distinct_capcodes_everywhere();
  rig.st.block = default_block();  // the read must bring the capcodes back
  rig.keys_then_run({key::kF3, key::kEnter /* notice */, key::kF9, key::kEnter /* result */});

  EXPECT_EQ(rig.log_text().substr(0, rig.log_text().find("\r\n") + 2), csv_header());
  auto recs = rig.records();
  ASSERT_EQ(recs.size(), 2u) << rig.log_text();
  for (const Record& rec : recs) {
    EXPECT_EQ(rec.at("time"), kTime);
    EXPECT_EQ(rec.at("result"), "complete");
    EXPECT_EQ(rec.at("port"), "sim:pager.bin");
    EXPECT_EQ(rec.at("agent_code"), "5A");
    EXPECT_EQ(rec.at("pager_agent_code"), "00");
    expect_capcodes(rec, kDistinct, kDistinctEnables);
    EXPECT_EQ(rec.at("next_capcode1"), "");
    EXPECT_EQ(rec.at("next_capcode2"), "");
  }
  EXPECT_EQ(recs[0].at("operation"), "read");
  EXPECT_EQ(recs[1].at("operation"), "verify");
}

TEST_P(PagerRecords, AFailedVerifyRecordsThePagersCapcodes) {
  rig.distinct_capcodes_everywhere();
  set_capcode(rig.st.image(), 3, 77);
  rig.keys_then_run({key::kF9, key::kEnter});
  auto recs = rig.records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].at("operation"), "verify");
  EXPECT_EQ(recs[0].at("result"), "failure");
  EXPECT_EQ(recs[0].at("pager_agent_code"), "00");
  expect_capcodes(recs[0], kDistinct, kDistinctEnables);
}

// A complete programming run records its capcodes and the ones for the next pager.
TEST_P(PagerRecords, ProgrammingRecordsCapcodesAndNextOnes) {
  rig.distinct_capcodes_everywhere();
  rig.st.flagc = Increase::on;  // capcode 1 increase ON
  rig.keys_then_run({key::kSpace, key::kEnter});
  rig.st.flagm = Increase::on;  // and capcode 2 increase ON for the second run
  rig.keys_then_run({key::kSpace, key::kEnter});

  auto recs = rig.records();
  ASSERT_EQ(recs.size(), 2u);
  for (const Record& rec : recs) {
    EXPECT_EQ(rec.at("operation"), "program");
    EXPECT_EQ(rec.at("result"), "complete");
    EXPECT_EQ(rec.at("agent_code"), "5A");
    EXPECT_EQ(rec.at("pager_agent_code"), "5A");  // the working image's, written and read back
  }
  expect_capcodes(recs[0], kDistinct, kDistinctEnables);
  EXPECT_EQ(recs[0].at("next_capcode1"), "1112");
  EXPECT_EQ(recs[0].at("next_capcode2"), "");  // its increase was off
  expect_capcodes(recs[1], {"1112", "2222", "3333", "4444", "5555", "6666"}, kDistinctEnables);
  EXPECT_EQ(recs[1].at("next_capcode1"), "1113");
  EXPECT_EQ(recs[1].at("next_capcode2"), "2223");
  EXPECT_EQ(capcode(rig.st.image(), 2), 2223u);
}

// What it tried to write, and no capcodes for the next pager.
TEST_P(PagerRecords, FailedProgrammingRecordsWhatItTried) {
  rig.distinct_capcodes_everywhere();
  set_capcode(rig.st.image(), 1, 9999);
  rig.st.flagc = rig.st.flagm = Increase::on;
  rig.pager.set_writes_fail(true);
  rig.keys_then_run({key::kSpace, key::kEnter});
  auto recs = rig.records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].at("result"), "failure");
  EXPECT_EQ(recs[0].at("pager_agent_code"), "00");  // the old pager, read back
  expect_capcodes(recs[0], {"9999", "2222", "3333", "4444", "5555", "6666"}, kDistinctEnables);
  EXPECT_EQ(recs[0].at("next_capcode1"), "");
  EXPECT_EQ(recs[0].at("next_capcode2"), "");
}

INSTANTIATE_TEST_SUITE_P(Log, PagerRecords, ::testing::Values(Cradle::printer_port, Cradle::usb_adapter),
                         [](const auto& info) { return cradle_name(info.param); });

// A port that fails once rows have gone out (an unplug, on either cradle)
// leaves the pager half written: the run is on record as interrupted with
// the capcodes it was writing, the agent is told so, and qmprog log counts
// it among the interrupted runs.
TEST_P(PagerRecords, APortFailingMidRunIsAnInterruptedRun) {
  rig.distinct_capcodes_everywhere();
  set_capcode(rig.st.image(), 1, 4242);
  ProxyPort dying(rig.port);
  dying.fail_after = 3000;  // inside the row writes
  rig.pf.lpt[0] = rig.st.Lpt_addr[0] = &dying;
  rig.keys_then_run({key::kSpace});
  EXPECT_NE(rig.row(18).find(" failed during transfer  !"), std::string::npos) << rig.row(18);
  EXPECT_NE(rig.row(21).find("the pager may be half written: program it again"), std::string::npos) << rig.row(21);
  auto recs = rig.records();
  ASSERT_EQ(recs.size(), 1u) << rig.log_text();
  EXPECT_EQ(recs[0].at("result"), "interrupted");
  expect_capcodes(recs[0], {"4242", "2222", "3333", "4444", "5555", "6666"}, kDistinctEnables);
  EXPECT_EQ(recs[0].at("pager_agent_code"), "");

  std::string path = (rig.dir.path / "log.csv").string();
  std::ofstream(path, std::ios::binary) << rig.log_text();
  PosixFileSystem posix;
  CommandResult r = log_command(posix, {"log", path});
  EXPECT_NE(r.out.find(", 1 interrupted,"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("capcode 1 4242, capcode 2 2222"), std::string::npos) << r.out;
}

// Each operation against a pager it must refuse or cannot reach.
struct Trouble {
  const char* name;
  uint16_t key;
  const char* operation;
  const char* result;
  const char* pager_agent;
  friend void PrintTo(const Trouble& t, std::ostream* os) { *os << t.name; }
};

class LoggedTrouble : public ::testing::TestWithParam<std::tuple<Cradle, Trouble>> {};

TEST_P(LoggedTrouble, HasNoCapcodes) {
  const Trouble& t = std::get<1>(GetParam());
  LogRig rig(std::get<0>(GetParam()));
  std::string result = t.result;
  if (result == "refused") rig.pager_with_agent(0x33);
  if (result == "empty cradle") rig.pager.set_cradle_empty(true);
  if (result == "port failed") rig.pf.lpt[0] = rig.st.Lpt_addr[0] = nullptr;
  rig.keys_then_run({t.key, key::kEnter});
  auto recs = rig.records();
  ASSERT_EQ(recs.size(), 1u) << rig.log_text();
  EXPECT_EQ(recs[0].at("time"), kTime);
  EXPECT_EQ(recs[0].at("operation"), t.operation);
  EXPECT_EQ(recs[0].at("result"), t.result);
  EXPECT_EQ(recs[0].at("port"), "sim:pager.bin");
  EXPECT_EQ(recs[0].at("agent_code"), "5A");
  EXPECT_EQ(recs[0].at("pager_agent_code"), t.pager_agent);
  expect_capcodes(recs[0], kNone, kNone);
  EXPECT_EQ(recs[0].at("next_capcode1"), "");
}

std::string trouble_name(const ::testing::TestParamInfo<std::tuple<Cradle, Trouble>>& info) {
  return cradle_name(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoggedTrouble,
    ::testing::Combine(::testing::Values(Cradle::printer_port, Cradle::usb_adapter),
                       ::testing::Values(Trouble{"ReadOfAnotherAgent", key::kF3, "read", "refused", "33"},
                                         Trouble{"ReadOfAnEmptyCradle", key::kF3, "read", "empty cradle", ""})),
    trouble_name);
// With no port at all, the kind of cradle port does not come into it.
INSTANTIATE_TEST_SUITE_P(
    NoPort, LoggedTrouble,
    ::testing::Combine(::testing::Values(Cradle::printer_port),
                       ::testing::Values(Trouble{"ReadWithoutAPort", key::kF3, "read", "port failed", ""},
                                         Trouble{"VerifyWithoutAPort", key::kF9, "verify", "port failed", ""},
                                         Trouble{"ProgramWithoutAPort", key::kSpace, "program", "port failed", ""})),
    [](const auto& info) { return std::string(std::get<1>(info.param).name); });

TEST(ProgrammingLog, NeverHoldsThePagerOrTheAgentPassword) {
  LogRig rig;
  rig.st.old_13[101] = 0xC3;
  rig.st.old_13[102] = 0xE7;
  set_pager_password(rig.st.image(), 0x9137);
  rig.distinct_capcodes_everywhere();
  rig.st.flagc = rig.st.flagm = Increase::on;
  rig.keys_then_run({key::kSpace, key::kEnter, key::kF3, key::kEnter, key::kF9, key::kEnter});
  ASSERT_EQ(rig.records().size(), 3u);
  ASSERT_EQ(get(rig.st.image(), field::pager_password_hi), 0x91u) << "the read brought the password back";
  for (const char* secret : {"9137", "91", "37175", "C3", "E7", "c3", "e7"})
    EXPECT_EQ(rig.log_text().find(secret), std::string::npos) << secret << " in\n" << rig.log_text();
}

// The log says its trouble in the port messages' manner.
void expect_log_trouble(const LogRig& rig, const std::string& file, const std::string& reason) {
  EXPECT_EQ(rig.text(13, 18, 35), "Cannot write the programming log  !");
  EXPECT_EQ(rig.text(13, 19, static_cast<int>(file.size())), file);
  EXPECT_EQ(rig.text(13, 20, static_cast<int>(reason.size())), reason);
  EXPECT_EQ(rig.text(25, 22, 31), "Press any  key  to continue ...");
  for (int y = 18; y <= 22; ++y) EXPECT_TRUE(rig.attr_run(9, y, 62, 0x04)) << y;
}

// Each record the log cannot take is said after its result, with how many
// wait; the station goes on, and a log that takes records again gets them
// all, in order.
TEST(ProgrammingLog, AnUnwritableLogIsSaidAfterEachResultAndItsRecordsWait) {
  LogRig rig;
  rig.file.refusal = "No space left on device";
  rig.pager.set_memory(rig.image_pager_part());

  rig.keys_then_run({key::kF9, key::kEnter});  // the verify's own result takes the key
  expect_log_trouble(rig, kLog, "No space left on device, 1 record waits");
  ASSERT_EQ(rig.tones().size(), 4u);
  EXPECT_EQ(rig.tones(), error_beep_at(rig.tones()[0].first));
  EXPECT_EQ(rig.bell_ms().size(), 1u) << "the verify's bell came first";

  // A fresh pass each time: the trouble's own key wait is behind us.
  rig.keys_then_run({key::kF3, key::kEnter /* its notice */});
  expect_log_trouble(rig, kLog, "No space left on device, 2 records wait");
  EXPECT_EQ(rig.tones().size(), 8u);
  EXPECT_EQ(rig.log_text(), "");

  rig.file.refusal.reset();
  rig.keys_then_run({key::kSpace, key::kEnter});
  auto recs = rig.records();
  ASSERT_EQ(recs.size(), 3u) << rig.log_text();
  EXPECT_EQ(recs[0].at("operation"), "verify");
  EXPECT_EQ(recs[1].at("operation"), "read");
  EXPECT_EQ(recs[2].at("operation"), "program");
  auto tones = rig.tones();
  EXPECT_EQ(std::count_if(tones.begin(), tones.end(), [](auto t) { return t.second == 1000; }), 4)
      << "nothing more to say";
  EXPECT_EQ(rig.row(18).find("programming log"), std::string::npos);
  EXPECT_EQ(rig.keys.pending(), 0u);
  EXPECT_EQ(rig.log.waiting_note(), "");
}

TEST(ProgrammingLog, AcceptedReadNoticeComesBeforeLogTrouble) {
  LogRig rig;
  rig.file.refusal = "Read-only file system";
  rig.keys_then_run({key::kF3});  // ends in the notice's key wait
  EXPECT_TRUE(rig.row(18).find("Read data is complete   !") != std::string::npos) << rig.row(18);
  rig.keys_then_run({});  // the next pass
  expect_log_trouble(rig, kLog, "Read-only file system");
  EXPECT_EQ(get(rig.st.image(), field::agent_code), 0u) << "the read stands";
}

TEST(ProgrammingLog, OnTheDiskALogThatIsAFolderIsSaidEachTime) {
  TempDir dir;
  LogRig rig;
  PosixFileSystem fs;
  RecordFile disk(fs);
  std::string path = dir.path.string();
  ProgrammingLog log(disk, path, "sim:pager.bin", fixed_time);
  rig.st.link_observer = &log;
  rig.pager.set_memory(rig.image_pager_part());
  rig.keys_then_run({key::kF9, key::kEnter});
  expect_log_trouble(rig, path, "Is a directory, 1 record waits");
  rig.keys_then_run({key::kF9, key::kEnter});
  expect_log_trouble(rig, path, "Is a directory, 2 records wait");
  EXPECT_EQ(rig.bell_ms().size(), 2u) << "both verifies ran";
}

}  // namespace
}  // namespace qm::test

namespace qm::test {
namespace {

// The record is on the log before the result's message waits for its key,
// with the time the operation ended, and written while the transfer still
// holds back what would end the process: nothing done at the key (F10, a
// hang-up, a signal) can lose it.
struct Ending {
  const char* name;
  uint16_t key;
  const char* result;
};

class RecordBeforeTheKeyWait : public ::testing::TestWithParam<Ending> {};

TEST_P(RecordBeforeTheKeyWait, HeldUntilItIsWritten) {
  const Ending& e = GetParam();
  LogRig rig;
  std::string result = e.result;
  if (result == "refused") rig.pager_with_agent(0x33);
  if (result == "port failed") rig.pf.lpt[0] = rig.st.Lpt_addr[0] = nullptr;
  if (result == "complete") rig.pager.set_memory(rig.image_pager_part());
  int holds = 0;
  bool held = false;
  rig.pf.on_hold_terminating_signals = [&] { ++holds, held = true; };
  rig.pf.on_release_terminating_signals = [&] { held = false; };
  double logged_at = -1;
  bool held_when_logged = false;
  ProgrammingLog log(rig.file, kLog, "sim:pager.bin", [&] {
    logged_at = rig.now_ms();
    held_when_logged = held;
    return fixed_time();
  });
  rig.st.link_observer = &log;

  rig.keys_then_run({e.key});  // the keys run out in the result's key wait
  auto recs = rig.records();
  ASSERT_EQ(recs.size(), 1u) << rig.log_text();
  EXPECT_EQ(recs[0].at("result"), e.result);
  EXPECT_EQ(holds, 1);
  EXPECT_TRUE(held_when_logged);
  EXPECT_FALSE(held) << "the key wait is not held";
  // Nothing waited between the end of the transfer and the record.
  double result_shown = rig.bell_ms().empty() ? rig.tones().at(0).first : rig.bell_ms().back();
  EXPECT_EQ(logged_at, result_shown);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordBeforeTheKeyWait,
                         ::testing::Values(Ending{"Verify", key::kF9, "complete"},
                                           Ending{"VerifyFailure", key::kF9, "failure"},
                                           Ending{"Program", key::kSpace, "complete"},
                                           Ending{"ProgramWithoutAPort", key::kSpace, "port failed"},
                                           Ending{"RefusedRead", key::kF3, "refused"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The terminal ends the station at its next key read (F10 over the size
// notice, or a hang-up during a run): the run's record is on the log.
TEST(ProgrammingLog, AStationEndedDuringARunKeepsItsRecord) {
  LogRig rig;
  rig.distinct_capcodes_everywhere();
  rig.keys.press(key::kSpace);
  rig.keys.hang_up();
  EXPECT_THROW(run_passes(rig), KeyboardGone);
  auto recs = rig.records();
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].at("operation"), "program");
  EXPECT_EQ(recs[0].at("result"), "complete");
}

// Every record of the run carries its batch label, quoted as CSV wants.
TEST(ProgrammingLog, TheBatchLabelIsOnEveryRecord) {
  LogRig rig;
  rig.log.set_batch("PO 4711, \"Kowloon\"");
  rig.distinct_capcodes_everywhere();
  rig.keys_then_run({key::kSpace, key::kEnter, key::kF9, key::kEnter});
  auto recs = rig.records();
  ASSERT_EQ(recs.size(), 2u);
  for (const Record& rec : recs) EXPECT_EQ(rec.at("batch"), "PO 4711, \"Kowloon\"");
  EXPECT_NE(rig.log_text().find(",\"PO 4711, \"\"Kowloon\"\"\"\r\n"), std::string::npos) << rig.log_text();
}

// A log begun before the batch column is kept in its own columns.
TEST(ProgrammingLog, AnOlderLogIsAppendedToInItsOwnColumns) {
  LogRig rig;
  std::string header = csv_header();
  std::string older = header.substr(0, header.size() - std::string(",batch\r\n").size()) + "\r\n";
  std::string before = older + "2024-01-01T00:00:00+00:00,read,empty cradle,/dev/parport0,5A,,,,,,,,,,,,,,,\r\n";
  rig.file.files[kLog] = before;
  rig.log.set_batch("B7");
  rig.distinct_capcodes_everywhere();
  rig.keys_then_run({key::kSpace, key::kEnter});
  ASSERT_EQ(rig.log_text().substr(0, before.size()), before) << "never rewritten";
  auto recs = rig.records();  // each row as many fields as the header
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[1].at("result"), "complete");
  EXPECT_EQ(recs[1].count("batch"), 0u);
  expect_capcodes(recs[1], kDistinct, kDistinctEnables);
}

// The log and its markers on a disk of the test's own.
struct DiskLogRig : LogRig {
  DiskLogRig() { st.link_observer = &*disk_log; }
  TestFiles files{dir.path.string()};
  RecordFile disk{files, "programming log"};
  std::optional<RunMarkers> markers{std::in_place, files, "programming-log.csv"};
  std::optional<ProgrammingLog> disk_log{std::in_place, disk, "programming-log.csv", "sim:pager.bin", fixed_time,
                                         &*markers};
  std::string disk_text() { return file_text(dir.path / "programming-log.csv"); }
  static std::string file_text(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The station as the next start makes it, the earlier one gone.
  void restart(bool take = true) {
    disk_log.reset();
    markers.reset();
    markers.emplace(files, "programming-log.csv");
    disk_log.emplace(disk, "programming-log.csv", "sim:pager.bin", fixed_time, &*markers);
    disk_log->set_log_lookup(
        [this](const LogRow& row) { return log_holds(files, "programming-log.csv", row); });
    if (take) disk_log->take_interrupted_runs();
    st.link_observer = &*disk_log;
  }
  std::vector<Record> disk_records() {
    file.files[kLog] = disk_text();
    return records();
  }
  // SPACE, killed once that many register writes are done.
  void program_killed_after(int writes) {
    ProxyPort dying(pager);
    dying.on_write = [&](uint8_t) {
      if (dying.writes == writes) throw Killed{};
    };
    pf.lpt[0] = st.Lpt_addr[0] = &dying;
    keys.press(key::kSpace);
    EXPECT_THROW(run_passes(*this), Killed);
    pf.lpt[0] = st.Lpt_addr[0] = &pager;
  }
  struct Killed {};
};

using Killed = DiskLogRig::Killed;

// A programming run that died halfway is on record at the next start, with
// the capcodes it was writing, and the agent is told once.
TEST(ProgrammingLog, ARunThatDiedIsOnRecordAtTheNextStart) {
  DiskLogRig rig;
  rig.disk_log->set_batch("B7");
  rig.distinct_capcodes_everywhere();
  set_capcode(rig.st.image(), 1, 4242);
  ProxyPort dying(rig.pager);
  dying.on_write = [&](uint8_t) {
    if (dying.writes == 400) throw Killed{};
  };
  rig.pf.lpt[0] = rig.st.Lpt_addr[0] = &dying;
  rig.keys.press(key::kSpace);
  EXPECT_THROW(run_passes(rig), Killed);
  EXPECT_NE(rig.pager.memory(), rig.image_pager_part()) << "half written";
  EXPECT_TRUE(std::filesystem::exists(rig.dir.path / "programming-log.csv.running"));

  rig.restart();
  EXPECT_FALSE(std::filesystem::exists(rig.dir.path / "programming-log.csv.running"));
  auto recs = rig.disk_records();
  ASSERT_EQ(recs.size(), 1u) << rig.disk_text();
  EXPECT_EQ(recs[0].at("time"), kTime);
  EXPECT_EQ(recs[0].at("operation"), "program");
  EXPECT_EQ(recs[0].at("result"), "interrupted");
  EXPECT_EQ(recs[0].at("port"), "sim:pager.bin");
  EXPECT_EQ(recs[0].at("agent_code"), "5A");
  EXPECT_EQ(recs[0].at("pager_agent_code"), "");
  expect_capcodes(recs[0], {"4242", "2222", "3333", "4444", "5555", "6666"}, kDistinctEnables);
  EXPECT_EQ(recs[0].at("next_capcode1"), "");
  EXPECT_EQ(recs[0].at("batch"), "B7");

  rig.keys_then_run({});
  EXPECT_EQ(rig.text(13, 18, 36), "A programming run was interrupted  !");
  EXPECT_EQ(rig.text(13, 19, 28), std::string("at ") + kTime);
  EXPECT_NE((rig.row(20) + rig.row(21)).find("may be half written"), std::string::npos);
  rig.keys_then_run({});
  EXPECT_EQ(rig.row(18).find("interrupted"), std::string::npos) << "told once";
  rig.restart();
  EXPECT_EQ(rig.disk_records().size(), 1u) << "recorded once";
}

// A run that ends, however it ends, leaves no marker; a marker of a station
// that still runs is not taken for a leftover.
TEST(ProgrammingLog, OnlyTheMarkersOfStationsGoneAreTaken) {
  DiskLogRig rig;
  rig.distinct_capcodes_everywhere();
  rig.keys_then_run({key::kSpace, key::kEnter});
  rig.pager.set_writes_fail(true);
  rig.keys_then_run({key::kSpace, key::kEnter});
  EXPECT_FALSE(std::filesystem::exists(rig.dir.path / "programming-log.csv.running"));
  ASSERT_EQ(rig.disk_records().size(), 2u);

  RunMarkers running(rig.files, "programming-log.csv");
  std::string failure;
  ASSERT_TRUE(running.mark(csv_header() + csv_line(LogRecord{}), failure)) << failure;
  rig.restart();
  EXPECT_EQ(rig.disk_records().size(), 2u);
  EXPECT_TRUE(std::filesystem::exists(rig.dir.path / "programming-log.csv.running"));
}

// On a full disk no record is lost or torn: each waits, in order, and the
// station says each failure with what the system said; freed, the disk
// gets them all; at the end those still waiting go to standard error.
TEST(ProgrammingLog, OnAFullDiskRecordsWaitWholeAndInOrder) {
  DiskLogRig rig;
  rig.distinct_capcodes_everywhere();
  rig.st.flagc = Increase::on;
  rig.keys_then_run({key::kSpace, key::kEnter});  // on disk: header and one record
  bool full = true;
  rig.files.fail = [&](std::string_view call) { return full && call == "append" ? -ENOSPC : 0; };
  rig.files.written_before_failure = 40;
  for (int run = 0; run < 3; ++run) rig.keys_then_run({key::kSpace, key::kEnter});
  expect_log_trouble(rig, "programming-log.csv", "No space left on device, 3 records wait");
  EXPECT_EQ(rig.disk_records().size(), 1u);
  std::string note = rig.disk_log->waiting_note();
  EXPECT_EQ(note.substr(0, note.find('\n')),
            "qmprog: 3 records wait for the programming log programming-log.csv, which could not be written; add "
            "them to it:");
  EXPECT_NE(note.find(",program,complete,sim:pager.bin,5A,5A,1113,ON,"), std::string::npos) << note;

  full = false;
  rig.keys_then_run({key::kF9, key::kEnter});
  auto recs = rig.disk_records();  // each row as many fields as the header
  ASSERT_EQ(recs.size(), 5u) << rig.disk_text();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(recs[static_cast<size_t>(i)].at("capcode1"), std::to_string(1111 + i));
  EXPECT_EQ(recs[4].at("operation"), "verify");
  EXPECT_EQ(rig.disk_log->waiting_note(), "");
}

// Files that only have a marker's name (a simulated pager's file, a trace,
// a saved configuration, a link to the log itself) are never taken for a
// dead station's marker: left as they are, no record made of them, and the
// station neither waits for the log's lock nor loses its records.
TEST(ProgrammingLog, AFileNamedLikeAMarkerIsLeftAlone) {
  DiskLogRig rig;
  rig.distinct_capcodes_everywhere();
  rig.keys_then_run({key::kF3, key::kEnter});  // the log begins
  auto at = [&](const char* name) { return rig.dir.path / name; };
  std::ofstream(at("programming-log.csv.running"), std::ios::binary) << std::string(48, '\x5a');
  std::ofstream(at("programming-log.csv.running.2"), std::ios::binary) << "== transaction 1 on sim:pager.sim\n";
  std::ofstream(at("programming-log.csv.running.3"), std::ios::binary) << std::string(128, '\0');
  std::filesystem::create_hard_link(at("programming-log.csv"), at("programming-log.csv.running.4"));
  std::string before = rig.disk_text();
  rig.restart();
  rig.keys_then_run({key::kSpace, key::kEnter});
  auto recs = rig.disk_records();
  ASSERT_EQ(recs.size(), 2u) << rig.disk_text();
  EXPECT_EQ(recs[1].at("result"), "complete");
  EXPECT_EQ(rig.text(13, 18, 36).find("interrupted"), std::string::npos);
  EXPECT_EQ(DiskLogRig::file_text(at("programming-log.csv.running")), std::string(48, '\x5a'));
  EXPECT_EQ(std::filesystem::file_size(at("programming-log.csv.running.3")), 128u);
  EXPECT_TRUE(std::filesystem::exists(at("programming-log.csv.running.2")));
  EXPECT_TRUE(std::filesystem::exists(at("programming-log.csv.running.4")));
  EXPECT_FALSE(std::filesystem::exists(at("programming-log.csv.running.5"))) << "its own marker removed";
}

// A marker longer than any buffer (a long batch label, a port name with a
// line break in it) still gives the whole interrupted record.
TEST(ProgrammingLog, ALongMarkerGivesItsWholeRecord) {
  DiskLogRig rig;
  std::string label(6000, 'L');
  rig.disk_log->set_batch(label);
  rig.distinct_capcodes_everywhere();
  rig.program_killed_after(400);
  rig.restart();
  auto recs = rig.disk_records();
  ASSERT_EQ(recs.size(), 1u) << rig.disk_text().size();
  EXPECT_EQ(recs[0].at("result"), "interrupted");
  EXPECT_EQ(recs[0].at("time"), kTime);
  EXPECT_EQ(recs[0].at("port"), "sim:pager.bin");
  EXPECT_EQ(recs[0].at("capcode1"), "1111");
  EXPECT_EQ(recs[0].at("batch"), label);
}

// A run that ended says so in its marker: a start that finds its record
// in the log only removes the marker; one that does not (the record could
// not be written, "File too large") writes that record, never an
// interrupted one.
TEST(ProgrammingLog, AMarkerWhoseRunEndedIsNoInterruptedRun) {
  DiskLogRig rig;
  rig.distinct_capcodes_everywhere();
  rig.keys_then_run({key::kF3, key::kEnter});
  rig.files.fail = [](std::string_view call) { return call == "append" ? -EFBIG : 0; };
  rig.keys_then_run({key::kSpace, key::kEnter});
  expect_log_trouble(rig, "programming-log.csv", "File too large, 1 record waits");
  ASSERT_TRUE(std::filesystem::exists(rig.dir.path / "programming-log.csv.running"));
  rig.files.fail = nullptr;
  rig.restart();  // the station died with its record waiting
  auto recs = rig.disk_records();
  ASSERT_EQ(recs.size(), 2u) << rig.disk_text();
  EXPECT_EQ(recs[1].at("result"), "complete");
  EXPECT_EQ(recs[1].at("capcode1"), "1111");
  EXPECT_FALSE(std::filesystem::exists(rig.dir.path / "programming-log.csv.running"));
  rig.keys_then_run({});
  EXPECT_EQ(rig.text(13, 18, 36).find("interrupted"), std::string::npos) << rig.row(18);

  // The record went in, the marker stayed (the station died between the two).
  rig.files.fail = [](std::string_view call) { return call == "remove" ? -EIO : 0; };
  rig.keys_then_run({key::kSpace, key::kEnter});
  rig.files.fail = nullptr;
  ASSERT_EQ(rig.disk_records().size(), 3u);
  rig.restart();
  EXPECT_EQ(rig.disk_records().size(), 3u) << rig.disk_text();
  EXPECT_FALSE(std::filesystem::exists(rig.dir.path / "programming-log.csv.running"));
}

// A start that never gets past the login leaves the marker: the notice is
// for the first agent who does log in.
TEST(ProgrammingLog, TheInterruptedRunIsTakenAfterTheLogin) {
  DiskLogRig rig;
  rig.distinct_capcodes_everywhere();
  rig.program_killed_after(400);
  rig.restart(false);
  EXPECT_TRUE(std::filesystem::exists(rig.dir.path / "programming-log.csv.running"));
  EXPECT_EQ(rig.disk_records().size(), 0u);
  rig.keys_then_run({});  // the first main screen
  EXPECT_EQ(rig.text(13, 18, 36), "A programming run was interrupted  !");
  EXPECT_EQ(rig.disk_records().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(rig.dir.path / "programming-log.csv.running"));
}

// A disk that takes neither the marker nor the record: both are said, the
// log's own trouble first.
TEST(ProgrammingLog, ALogAndAMarkerThatFailTogetherAreBothSaid) {
  DiskLogRig rig;
  rig.distinct_capcodes_everywhere();
  rig.files.fail = [](std::string_view call) { return call == "append" || call == "create_temp" ? -ENOSPC : 0; };
  rig.keys_then_run({key::kSpace, key::kEnter});
  expect_log_trouble(rig, "programming-log.csv", "No space left on device, 1 record waits,");
  EXPECT_EQ(rig.text(13, 21, 26), "and the run was not marked");
}

// Any number of stations on one log mark their runs: the 17th finds room
// beside sixteen others, and its run leaves no marker once recorded.
TEST(ProgrammingLog, TheSeventeenthStationMarksItsRunToo) {
  DiskLogRig rig;
  RunMarkers others(rig.files, "programming-log.csv");
  std::string failure;
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(others.mark(csv_header() + csv_line(LogRecord{}), failure)) << failure;
  rig.restart(false);
  rig.distinct_capcodes_everywhere();
  rig.program_killed_after(400);
  EXPECT_TRUE(std::filesystem::exists(rig.dir.path / "programming-log.csv.running.17"));
  rig.restart();
  auto recs = rig.disk_records();
  ASSERT_EQ(recs.size(), 1u) << rig.disk_text();
  EXPECT_EQ(recs[0].at("result"), "interrupted");
  EXPECT_FALSE(std::filesystem::exists(rig.dir.path / "programming-log.csv.running.17"));
  EXPECT_TRUE(std::filesystem::exists(rig.dir.path / "programming-log.csv.running.16")) << "still held";
}

// A log torn inside a quoted field (the power cut while writing a batch
// label with a comma): the next record closes the quote first, so every
// later record can be read and a capcode 1 given twice is found.
TEST(ProgrammingLog, ARecordTornInsideAQuoteIsClosedBeforeTheNext) {
  DiskLogRig rig;
  rig.disk_log->set_batch("ORDER, 7");
  rig.distinct_capcodes_everywhere();
  rig.keys_then_run({key::kSpace, key::kEnter});
  std::string text = rig.disk_text();
  std::ofstream(rig.dir.path / "programming-log.csv", std::ios::binary) << text + text.substr(csv_header().size(), text.size() - csv_header().size() - 5);
  for (int run = 0; run < 3; ++run) rig.keys_then_run({key::kSpace, key::kEnter});
  std::string path = (rig.dir.path / "programming-log.csv").string();
  PosixFileSystem posix;
  CommandResult r = log_command(posix, {"log", path});
  EXPECT_EQ(r.status, 1) << r.err << r.out;
  // The torn row is whole but for its label's end: a pager of its own.
  EXPECT_NE(r.out.find("  1111 on 5 pagers\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.err, "qmprog: capcode 1 given to more than one pager: 1111\n");
}

// A log begun before the batch column keeps its columns: the agent who
// gives a batch label is told, once, that it is not written.
TEST(ProgrammingLog, ABatchLabelForALogWithoutTheColumnIsTold) {
  LogRig rig;
  rig.log.set_batch("PO 9");
  rig.log.tell_batch_dropped();
  rig.keys_then_run({});
  EXPECT_EQ(rig.text(13, 18, 33), "The batch label is not written  !");
  EXPECT_NE(rig.row(20).find("no batch column"), std::string::npos) << rig.row(20);
  rig.keys_then_run({key::kEnter});
  EXPECT_EQ(rig.row(18).find("batch label"), std::string::npos) << "told once";

  LogRig unlabelled;
  unlabelled.log.tell_batch_dropped();
  unlabelled.keys_then_run({});
  EXPECT_EQ(unlabelled.row(18).find("batch label"), std::string::npos) << "no label, nothing to tell";
}

}  // namespace
}  // namespace qm::test
