// SPDX-License-Identifier: GPL-2.0-or-later
// The programming log on a station with a simulated pager: one record per
// read, verify and programming run, and a log that cannot be written said
// once while the station goes on.
#include "control/programming_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

#include "control/log_csv.h"
#include "image/fields.h"
#include "platform/posix_file_system.h"
#include "support/control_rig.h"
#include "support/link_rig.h"
#include "support/memory_append_file.h"
#include "support/temp_dir.h"

namespace qm::test {
namespace {

// Drives a station through its own keys, F3 to read, F9 to verify and Space to program, against a
// simulated pager, and checks what the programming log writes. LogRig hooks the log in as the link
// observer over a file in memory, and parse_csv turns the text back into records by column name.
// Keys are queued first and then run; an operation's notice takes a key of its own, so an Enter
// usually follows. The last tests let the log's file refuse and check when and how often the
// station says so.
constexpr const char* kLog = "programming-log.csv";
constexpr const char* kTime = "2024-03-05T14:07:09+01:00";

// Stands in for the clock so that stamps can be compared exactly. These fields are kTime in struct
// tm's form: 124 is 2024, month 2 is March, and 3600 seconds is +01:00.
LocalTime fixed_time() {
  LocalTime t;
  t.tm.tm_year = 124;
  t.tm.tm_mon = 2;
  t.tm.tm_mday = 5;
  t.tm.tm_hour = 14;
  t.tm.tm_min = 7;
  t.tm.tm_sec = 9;
  t.utc_offset = 3600;
  return t;
}

// Splits RFC 4180 text into records of fields.
std::vector<std::vector<std::string>> parse_csv(const std::string& text) {
  // Starts with one record holding one empty field, so back() has something to append to from the
  // first character on.
  std::vector<std::vector<std::string>> rows(1, std::vector<std::string>(1));
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      // Must be tested before the closing quote: inside quotes a doubled quote is one character of
      // data, and the second is skipped. The text "a""b" thus gives a"b.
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
      // A comma opens the next field at once, so a comma at the end of a record still yields an
      // empty last field.
      rows.back().emplace_back();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      // CR LF outside quotes ends the record, and the 1 gives the new one its first empty field. A
      // lone CR or LF is kept as data.
      rows.emplace_back(1);
      ++i;
    } else {
      rows.back().back() += c;
    }
  }
  // The CR LF after the last record has opened one more, which is dropped here. Empty text leaves
  // no records at all for the same reason.
  if (rows.back().size() == 1 && rows.back()[0].empty()) rows.pop_back();
  return rows;
}

using Record = std::map<std::string, std::string>;

struct LogRig : PagerRig {
  // The members are built before this body runs, so the address handed to the station is that of a
  // finished log.
  LogRig() { st.link_observer = &log; }

  MemoryAppendFile file;
  // Declared after the file it writes to, so the file is built first and destroyed last.
  ProgrammingLog log{file, kLog, "sim:pager.bin", fixed_time};

  // Looking up a name that was not written adds an empty entry, so a log without any output reads
  // as empty text.
  std::string log_text() { return file.files[kLog]; }
  // The records after the header, by column name.
  std::vector<Record> records() {
    auto rows = parse_csv(log_text());
    std::vector<Record> out;
    if (rows.empty()) return out;
    for (size_t r = 1; r < rows.size(); ++r) {
      EXPECT_EQ(rows[r].size(), rows[0].size()) << "record " << r;
      Record rec;
      // Bounded by both lengths, so a record with too few or too many fields fails the check above
      // without reading past the end.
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
      // Six different numbers show a capcode logged in the wrong column, which equal ones would
      // hide.
      set_capcode(st.image(), n, 1111u * static_cast<unsigned>(n));
      // The enable can only be toggled here, so it is compared with the wanted state first.
      // Capcode 2, if on, is switched off; if already off, it is left alone.
      if (capcode_enable(st.image(), n) != (n != 2 && n != 5)) toggle_capcode_enable(st.image(), n);
    }
    set(st.image(), field::agent_code, 0);
    // The pager is loaded while the image's agent code is 0, and the image gets its own code back
    // afterwards. That order is what makes the log's two agent columns differ, 5A and 00.
    pager.set_memory(image_pager_part());
    set(st.image(), field::agent_code, kAgent);
  }
};

// Both lists need six entries, for capcodes 1 to 6 in order. A missing column makes at() throw,
// which fails the test.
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

TEST(ProgrammingLog, ReadThenVerifyRecordWhatWasRead) {
  LogRig rig;
  rig.distinct_capcodes_everywhere();
  rig.st.block = default_block();  // the read must bring the capcodes back
  rig.keys_then_run({key::kF3, key::kEnter /* notice */, key::kF9, key::kEnter /* result */});

  EXPECT_EQ(rig.log_text().substr(0, rig.log_text().find("\r\n") + 2), csv_header());
  auto recs = rig.records();
  // Two records after two operations also means that the header was not written again before the
  // second.
  ASSERT_EQ(recs.size(), 2u) << rig.log_text();
  for (const Record& rec : recs) {
    EXPECT_EQ(rec.at("time"), kTime);
    EXPECT_EQ(rec.at("result"), "complete");
    EXPECT_EQ(rec.at("port"), "sim:pager.bin");
    // This column holds the station's own code, not the 00 that came in with the pager's data.
    EXPECT_EQ(rec.at("agent_code"), "5A");
    EXPECT_EQ(rec.at("pager_agent_code"), "00");
    expect_capcodes(rec, kDistinct, kDistinctEnables);
    EXPECT_EQ(rec.at("next_capcode1"), "");
    EXPECT_EQ(rec.at("next_capcode2"), "");
  }
  EXPECT_EQ(recs[0].at("operation"), "read");
  EXPECT_EQ(recs[1].at("operation"), "verify");
}

TEST(ProgrammingLog, AFailedVerifyRecordsThePagersCapcodes) {
  LogRig rig;
  rig.distinct_capcodes_everywhere();
  // Changed in the working image after the pager was loaded, so the two differ: the record must
  // show the pager's 3333 and not 77.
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
TEST(ProgrammingLog, ProgrammingRecordsCapcodesAndNextOnes) {
  LogRig rig;
  rig.distinct_capcodes_everywhere();
  rig.st.flagc = 0;  // capcode 1 increase ON
  // Programs 1111 and raises it to 1112 for the next pager. The second run therefore programs 1112
  // and leaves 1113.
  rig.keys_then_run({key::kSpace, key::kEnter});
  rig.st.flagm = 0;  // and capcode 2 increase ON for the second run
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
  // Capcode 2 is still logged as 2222, the value written to this pager; the raised 2223 belongs in
  // next_capcode2.
  expect_capcodes(recs[1], {"1112", "2222", "3333", "4444", "5555", "6666"}, kDistinctEnables);
  EXPECT_EQ(recs[1].at("next_capcode1"), "1113");
  EXPECT_EQ(recs[1].at("next_capcode2"), "2223");
  EXPECT_EQ(capcode(rig.st.image(), 2), 2223u);
}

// What it tried to write, and no capcodes for the next pager.
TEST(ProgrammingLog, FailedProgrammingRecordsWhatItTried) {
  LogRig rig;
  rig.distinct_capcodes_everywhere();
  // The pager still holds 1111, so 9999 in the record can only come from the image that was to be
  // written.
  set_capcode(rig.st.image(), 1, 9999);
  // Both increases are on, so empty next capcodes come from the failure and not from a
  // switched-off increase.
  rig.st.flagc = rig.st.flagm = 0;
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

// Each operation against a pager it must refuse or cannot reach.
struct Trouble {
  // Also becomes the end of the test's name, so it must be unique and use letters, digits and
  // underscores.
  const char* name;
  uint16_t key;
  const char* operation;
  // Both the expected text and the choice of what the test sets up.
  const char* result;
  // Empty where no code was read from a pager, which is not the same as a pager whose code is 00.
  const char* pager_agent;
  friend void PrintTo(const Trouble& t, std::ostream* os) { *os << t.name; }
};

class LoggedTrouble : public ::testing::TestWithParam<Trouble> {};

TEST_P(LoggedTrouble, HasNoCapcodes) {
  const Trouble& t = GetParam();
  LogRig rig;
  // A std::string, because comparing two const char pointers with == would compare addresses and
  // not text.
  std::string result = t.result;
  // 33 is not the station's 5A, so the read is refused, but the code that caused it is logged.
  if (result == "refused") rig.pager_with_agent(0x33);
  if (result == "empty cradle") rig.pager.set_cradle_empty(true);
  // The station keeps its own copy of the port pointers, so the platform's slot and that copy are
  // both cleared.
  if (result == "port failed") rig.pf.lpt[0] = rig.st.Lpt_addr[0] = nullptr;
  rig.keys_then_run({t.key, key::kEnter});
  auto recs = rig.records();
  ASSERT_EQ(recs.size(), 1u) << rig.log_text();
  EXPECT_EQ(recs[0].at("time"), kTime);
  EXPECT_EQ(recs[0].at("operation"), t.operation);
  EXPECT_EQ(recs[0].at("result"), t.result);
  // The name was given to the log when it was built, so it is there even when no port is.
  EXPECT_EQ(recs[0].at("port"), "sim:pager.bin");
  EXPECT_EQ(recs[0].at("agent_code"), "5A");
  EXPECT_EQ(recs[0].at("pager_agent_code"), t.pager_agent);
  expect_capcodes(recs[0], kNone, kNone);
  EXPECT_EQ(recs[0].at("next_capcode1"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoggedTrouble,
    ::testing::Values(Trouble{"ReadOfAnotherAgent", key::kF3, "read", "refused", "33"},
                      Trouble{"ReadOfAnEmptyCradle", key::kF3, "read", "empty cradle", ""},
                      Trouble{"ReadWithoutAPort", key::kF3, "read", "port failed", ""},
                      Trouble{"VerifyWithoutAPort", key::kF9, "verify", "port failed", ""},
                      Trouble{"ProgramWithoutAPort", key::kSpace, "program", "port failed", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProgrammingLog, NeverHoldsThePagerOrTheAgentPassword) {
  LogRig rig;
  // Bytes 101 and 102 are the agent password's second and third codes. The first, at 100, is the
  // agent code and is logged on purpose.
  rig.st.old_13[101] = 0xC3;
  rig.st.old_13[102] = 0xE7;
  set_pager_password(rig.st.image(), 0x9137);
  rig.distinct_capcodes_everywhere();
  // With both increases on, the next capcodes are filled in too, and the search covers those
  // columns as well.
  rig.st.flagc = rig.st.flagm = 0;
  rig.keys_then_run({key::kSpace, key::kEnter, key::kF3, key::kEnter, key::kF9, key::kEnter});
  ASSERT_EQ(rig.records().size(), 3u);
  // Makes sure that the image really held the password after the read; otherwise finding nothing
  // in the log would prove nothing.
  ASSERT_EQ(get(rig.st.image(), field::pager_password_hi), 0x91u) << "the read brought the password back";
  // Looks for the password in hex, its high byte alone and its decimal form, 0x9137 being 37175,
  // and for the agent's bytes in both letter cases. The times, codes and capcodes logged here
  // contain none of these by chance.
  for (const char* secret : {"9137", "91", "37175", "C3", "E7", "c3", "e7"})
    EXPECT_EQ(rig.log_text().find(secret), std::string::npos) << secret << " in\n" << rig.log_text();
}

// The log says its trouble in the port messages' manner.
void expect_log_trouble(const LogRig& rig, const std::string& file, const std::string& reason) {
  EXPECT_EQ(rig.text(13, 18, 35), "Cannot write the programming log  !");
  // The width compared is the text's own length, so whatever follows it in the row is not checked.
  EXPECT_EQ(rig.text(13, 19, static_cast<int>(file.size())), file);
  EXPECT_EQ(rig.text(13, 20, static_cast<int>(reason.size())), reason);
  EXPECT_EQ(rig.text(25, 22, 31), "Press any  key  to continue ...");
  for (int y = 18; y <= 22; ++y) EXPECT_TRUE(rig.attr_run(9, y, 62, 0x04)) << y;
}

// A log that cannot be written is said once, after the result; the station goes on.
TEST(ProgrammingLog, AnUnwritableLogIsSaidOnceAfterTheResult) {
  LogRig rig;
  rig.file.refusal = "No space left on device";
  rig.pager.set_memory(rig.image_pager_part());

  // No key is left for the log's message, so the run stops in its wait with the message still on
  // the screen.
  rig.keys_then_run({key::kF9, key::kEnter});  // the verify's own result takes the key
  expect_log_trouble(rig, kLog, "No space left on device");
  ASSERT_EQ(rig.tones().size(), 4u);
  // The expected beep is built from the first tone's own time, so its pattern is checked and not
  // the moment it began.
  EXPECT_EQ(rig.tones(), error_beep_at(rig.tones()[0].first));
  EXPECT_EQ(rig.bell_ms().size(), 1u) << "the verify's bell came first";

  // A fresh pass: the trouble's own key wait is behind us.
  rig.keys_then_run({key::kF9, key::kEnter, key::kSpace, key::kEnter});
  auto tones = rig.tones();
  // Counts over the whole test. One message accounts for both 1000 Hz tones, so a repeated message
  // would raise the number.
  auto error_tones = std::count_if(tones.begin(), tones.end(), [](auto t) { return t.second == 1000; });
  EXPECT_EQ(error_tones, 2) << "said once per run";
  EXPECT_EQ(rig.bell_ms().size(), 3u) << "both later operations ran";
  EXPECT_EQ(rig.row(18).find("programming log"), std::string::npos);
  EXPECT_EQ(rig.keys.pending(), 0u);
}

TEST(ProgrammingLog, AcceptedReadNoticeComesBeforeLogTrouble) {
  LogRig rig;
  rig.file.refusal = "Read-only file system";
  rig.keys_then_run({key::kF3});  // ends in the notice's key wait
  EXPECT_TRUE(rig.row(18).find("Read data is complete   !") != std::string::npos) << rig.row(18);
  // No keys are added: the pass must bring up the pending message by itself, after the notice and
  // not over it.
  rig.keys_then_run({});  // the next pass
  expect_log_trouble(rig, kLog, "Read-only file system");
  EXPECT_EQ(get(rig.st.image(), field::agent_code), 0u) << "the read stands";
}

TEST(ProgrammingLog, OnTheDiskALogThatIsAFolderIsSaidOnce) {
  TempDir dir;
  LogRig rig;
  PosixFileSystem fs;
  RecordFile disk(fs);
  // The folder's own path serves as the log's name, so the real file system refuses to open it for
  // writing.
  std::string path = dir.path.string();
  ProgrammingLog log(disk, path, "sim:pager.bin", fixed_time);
  // Takes the place of the in-memory log that LogRig hooked in.
  rig.st.link_observer = &log;
  rig.pager.set_memory(rig.image_pager_part());
  rig.keys_then_run({key::kF9, key::kEnter});
  expect_log_trouble(rig, path, "Is a directory");
  rig.keys_then_run({key::kF9, key::kEnter});
  // Still the four tones of the first message, after a second verify.
  EXPECT_EQ(rig.tones().size(), 4u) << "said once";
  EXPECT_EQ(rig.bell_ms().size(), 2u) << "both verifies ran";
}

}  // namespace
}  // namespace qm::test
