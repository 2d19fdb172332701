// SPDX-License-Identifier: GPL-2.0-or-later
// qmprog log on logs the station wrote while programming batches of pagers,
// and on small logs written out here: the runs and capcodes a registrar
// needs, capcode 1 given twice, and files that are not logs.
#include "cli/log_report.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "cli/config_view.h"
#include "image/fields.h"
#include "platform/host/posix_file_system.h"
#include "records/csv_rows.h"
#include "records/log_check.h"
#include "records/log_csv.h"
#include "records/programming_log.h"
#include "support/control_rig.h"
#include "support/json_value.h"
#include "support/link_rig.h"
#include "support/memory_append_file.h"
#include "support/temp_dir.h"
#include "support/text_checks.h"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

PosixFileSystem disk;  // the command reads real files

// The header before the batch column, and the same with it.
const std::string kOldHeader =
    "time,operation,result,port,agent_code,pager_agent_code,capcode1,enable1,capcode2,enable2,capcode3,enable3,"
    "capcode4,enable4,capcode5,enable5,capcode6,enable6,next_capcode1,next_capcode2";
const std::string kHeader = kOldHeader + ",batch";

// The station programming pagers with its log in memory, one minute apart.
struct BatchRig : PagerRig {
  BatchRig() { st.link_observer = &log; }

  MemoryAppendFile file;
  int minute = 0;
  ProgrammingLog log{file, "programming-log.csv", "sim:pager.bin", [this] {
                       LocalTime t;
                       t.tm.tm_year = 124;
                       t.tm.tm_mon = 2;
                       t.tm.tm_mday = 5;
                       t.tm.tm_hour = 14 + minute / 60;
                       t.tm.tm_min = minute % 60;
                       ++minute;
                       t.utc_offset = 3600;
                       return t;
                     }};

  void program(int pagers) {
    for (int i = 0; i < pagers; ++i) {
      keys.press(key::kSpace);
      keys.press(key::kEnter);  // the result
    }
    run_passes(*this);
  }
  // What the log holds so far, as a file in the folder; the log starts afresh.
  std::string save_log(const std::string& name) {
    std::string path = (dir.path / name).string();
    std::ofstream(path, std::ios::binary) << file.files["programming-log.csv"];
    file.files.clear();
    return path;
  }
};

CommandResult log_of(const std::vector<std::string>& args) {
  std::vector<std::string> all{"log"};
  all.insert(all.end(), args.begin(), args.end());
  return log_command(disk, all);
}

// A configuration loaded again, and a batch restarted from an older capcode:
// every capcode 1 on two pagers is listed with each pager's time and port.
TEST(LogReport, CapcodeOneProgrammedTwiceIsListedAndStatusOne) {
  BatchRig rig;
  set_capcode(rig.st.image(), 1, 30018);
  rig.program(2);  // capcode 1 increase off: the same configuration twice
  std::string first = rig.save_log("monday.csv");
  rig.st.flagc = Increase::on;
  rig.program(3);  // 30018 again, 30019, 30020
  std::string second = rig.save_log("tuesday.csv");

  CommandResult r = log_of({first, second});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(r.err, "qmprog: capcode 1 given to more than one pager: 30018\n");
  EXPECT_NE(r.out.find("  programming runs: 5 complete, 0 failure"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("  capcode 1 given out: 30018-30020 (3 values)\n"), std::string::npos) << r.out;
  std::string listed =
      "capcode 1 given to more than one pager:\n"
      "  30018 on 3 pagers\n"
      "    2024-03-05T14:00:00+01:00  sim:pager.bin  (" + first + " line 2)\n"
      "    2024-03-05T14:01:00+01:00  sim:pager.bin  (" + first + " line 3)\n"
      "    2024-03-05T14:02:00+01:00  sim:pager.bin  (" + second + " line 2)\n";
  EXPECT_NE(r.out.find(listed), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("  30019 on"), std::string::npos) << r.out;

  CommandResult j = log_of({"--json", first, second});
  EXPECT_EQ(j.status, 1);
  EXPECT_NE(j.out.find("\"capcode1_repeated\": [\n    {\"capcode\": 30018, \"pagers\": [\n"
                       "        {\"time\": \"2024-03-05T14:00:00+01:00\", \"port\": \"sim:pager.bin\", \"batch\": \"\", "
                       "\"file\": " + json_string(first) + ", \"line\": 2, \"enabled\": true},"),
            std::string::npos)
      << j.out;
}

// Sixteen pagers with both increases on: capcode 1 runs on, capcode 2 comes
// round again through its block of eight, and that is no clash.
TEST(LogReport, SixteenRunBatchRepeatsCapcodeTwoByDesign) {
  BatchRig rig;
  set_capcode(rig.st.image(), 1, 30018);
  set_capcode(rig.st.image(), 2, 900000);
  rig.st.flagc = rig.st.flagm = Increase::on;
  rig.program(16);
  std::string log = rig.save_log("batch.csv");

  CommandResult r = log_of({log});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err, "");
  // 900000 to 900007, then 900000 to 900006, then 899999.
  EXPECT_EQ(r.out,
            "no batch label\n"
            "  from 2024-03-05T14:00:00+01:00 to 2024-03-05T14:15:00+01:00\n"
            "  programming runs: 16 complete, 0 failure, 0 refused, 0 interrupted, 0 empty cradle, 0 port failed\n"
            "  capcode 1 given out: 30018-30033 (16 values)\n"
            "  capcode 2 given out: 899999-900007 (9 values)\n"
            "no capcode 1 was given to more than one pager\n"
            "capcode 2 on more than one pager, as its increase steps through a block of eight (for information):\n"
            "  900000-900006 on 2 pagers each\n");

  CommandResult j = log_of({"--json", log});
  EXPECT_EQ(j.status, 0);
  for (const char* part :
       {"\"runs\": {\"complete\": 16, \"failure\": 0, \"refused\": 0, \"interrupted\": 0, \"empty_cradle\": 0, "
        "\"port_failed\": 0}",
        "\"capcode1\": {\"count\": 16, \"ranges\": [{\"first\": 30018, \"last\": 30033}]}",
        "\"capcode2\": {\"count\": 9, \"ranges\": [{\"first\": 899999, \"last\": 900007}]}",
        "\"capcode1_repeated\": [],",
        "{\"capcode\": 900000, \"pagers\": 2, \"by_the_increase\": true},\n"
        "    {\"capcode\": 900001, \"pagers\": 2, \"by_the_increase\": true}",
        "{\"capcode\": 900006, \"pagers\": 2, \"by_the_increase\": true}\n  ],",
        "\"first_time\": \"2024-03-05T14:00:00+01:00\", \"last_time\": \"2024-03-05T14:15:00+01:00\"",
        "\"rows_left_out\": 0\n}\n"})
    EXPECT_NE(j.out.find(part), std::string::npos) << part << "\n" << j.out;
  EXPECT_EQ(j.out.find("900007, \"pagers\""), std::string::npos) << "900007 went to one pager";
}

std::string write_file(const TempDir& dir, const std::string& name, const std::string& text) {
  std::string path = (dir.path / name).string();
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Capcodes 3 to 6 as the station shares them, and no next capcodes.
std::string row(const std::string& time, const std::string& op, const std::string& result, const std::string& c1,
                const std::string& e1, const std::string& c2, const std::string& batch) {
  std::string capcodes = c1.empty() ? ",,,,,,,,,,," : c1 + "," + e1 + "," + c2 + ",ON,1900000,ON,1030018,ON,1234567,OFF,1234567,OFF";
  return time + "," + op + "," + result + ",/dev/parport0,5A,5A," + capcodes + ",,," + csv_field(batch);
}

// Batch labels quoted as RFC 4180 quotes them, lines ended either way, every
// result counted, reads and verifies left aside, an interrupted run apart.
TEST(LogReport, BatchesResultsAndInterruptedRunsFromALog) {
  TempDir dir;
  std::string text = kHeader + "\r\n" +
                     row("T1", "program", "complete", "100", "ON", "500", "ORDER, 4711") + "\r\n" +
                     row("T2", "program", "complete", "101", "OFF", "501", "ORDER, 4711") + "\n" +
                     row("T3", "read", "complete", "100", "ON", "500", "ORDER, 4711") + "\r\n" +
                     row("T4", "program", "failure", "102", "ON", "502", "ORDER, 4711") + "\r\n" +
                     row("T5", "program", "refused", "", "", "", "say \"hi\"") + "\r\n" +
                     row("T6", "program", "interrupted", "102", "ON", "502", "say \"hi\"") + "\r\n" +
                     row("T7", "program", "complete", "102", "ON", "502", "say \"hi\"") + "\r\n" +
                     row("T8", "program", "interrupted", "", "", "", "say \"hi\"") + "\r\n" +
                     row("T9", "program", "empty cradle", "", "", "", "") + "\r\n" +
                     row("T10", "verify", "port failed", "", "", "", "") + "\r\n" +
                     row("T11", "program", "port failed", "", "", "", "") + "\r\n" +
                     row("T12", "program", "complete", "104", "ON", "502", "") + "\r\n";
  std::string log = write_file(dir, "log.csv", text);
  CommandResult r = log_of({log});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "batch ORDER, 4711\n"
            "  from T1 to T4\n"
            "  programming runs: 2 complete, 1 failure, 0 refused, 0 interrupted, 0 empty cradle, 0 port failed\n"
            "  capcode 1 given out: 100-101 (2 values)\n"
            "  capcode 2 given out: 500-501 (2 values)\n"
            "batch say \"hi\"\n"
            "  from T5 to T8\n"
            "  programming runs: 1 complete, 0 failure, 1 refused, 2 interrupted, 0 empty cradle, 0 port failed\n"
            "  capcode 1 given out: 102 (1 value)\n"
            "  capcode 2 given out: 502 (1 value)\n"
            "no batch label\n"
            "  from T9 to T12\n"
            "  programming runs: 1 complete, 0 failure, 0 refused, 0 interrupted, 1 empty cradle, 1 port failed\n"
            "  capcode 1 given out: 104 (1 value)\n"
            "  capcode 2 given out: 502 (1 value)\n"
            "all batches\n"
            "  from T1 to T12\n"
            "  programming runs: 4 complete, 1 failure, 1 refused, 2 interrupted, 1 empty cradle, 1 port failed\n"
            "  capcode 1 given out: 100-102, 104 (4 values)\n"
            "  capcode 2 given out: 500-502 (3 values)\n"
            "no capcode 1 was given to more than one pager\n"
            // The records show no capcode 2 increase: the repeat is not put down to it.
            "capcode 2 on more than one pager, not all with its increase on (for information):\n"
            "  502 on 2 pagers\n"
            "interrupted programming runs (the pager then in the cradle may hold these capcodes):\n"
            "  T6  /dev/parport0  batch say \"hi\"  (" + log + " line 7)  capcode 1 102, capcode 2 502"
            " (capcode 1 given out since)\n"
            "  T8  /dev/parport0  batch say \"hi\"  (" + log + " line 9)  capcodes not on record\n");

  CommandResult j = log_of({"--json", log});
  EXPECT_NE(j.out.find("\"batch\": \"say \\\"hi\\\"\""), std::string::npos) << j.out;
  EXPECT_NE(j.out.find("\"line\": 9, \"capcode1\": null, \"capcode2\": null, \"capcode1_given_out_since\": false"),
            std::string::npos)
      << j.out;
}

// A log from before the batch column, and a batch label over two lines.
TEST(LogReport, OldHeaderAndRowsLeftOutWithTheirLines) {
  TempDir dir;
  std::string old_text = kOldHeader + "\r\n" + row("T1", "program", "complete", "100", "ON", "500", "");
  old_text.pop_back();  // the old log has no batch field
  std::string old_log = write_file(dir, "old.csv", old_text + "\r\n");

  std::string cut = row("T4", "program", "complete", "103", "ON", "503", "");
  std::string text = kHeader + "\r\n" + row("T2", "program", "complete", "101", "ON", "501", "two\r\nlines") +
                     "\r\n" + row("T3", "program", "sideways", "102", "ON", "502", "") + "\r\n" +
                     row("T5", "program", "complete", "1O5", "ON", "505", "") + "\r\n" +
                     cut.substr(0, 40) + cut + "\r\n" +  // a record cut short, the next glued on
                     row("T6", "program", "complete", "100", "ON", "506", "") + "\r\n" +
                     "\r\n" + cut.substr(0, 50);  // a blank line, and a last record cut short
  std::string log = write_file(dir, "new.csv", text);

  CommandResult r = log_of({old_log, log});
  EXPECT_EQ(r.status, 1) << "capcode 1 100 in both: " << r.out;
  EXPECT_EQ(r.err, "qmprog: " + log + ": line 4: unknown result 'sideways'; left out\n" +
                       "qmprog: " + log + ": line 5: capcode1 is not a number: 1O5; left out\n" +
                       "qmprog: " + log + ": line 6: 27 fields, not 21; left out\n" +
                       "qmprog: " + log + ": line 9: 9 fields, not 21; left out\n" +
                       "qmprog: capcode 1 given to more than one pager: 100\n");
  EXPECT_NE(r.out.find("    T1  /dev/parport0  (" + old_log + " line 2)\n    T6  /dev/parport0  (" + log +
                       " line 7)\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  capcode 1 given out: 100-101 (2 values)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("batch two\\x0D\\x0Alines\n"), std::string::npos) << "no control character reaches the terminal" << r.out;
  EXPECT_NE(r.out.find("\n4 rows left out (see the messages)\n"), std::string::npos) << r.out;
}

// A capcode 1 that cannot be read, or that no pager takes, is said with
// its line, and the status says rows were left out.
TEST(LogReport, ACapcode1ThatCannotBeReadOrIsOutOfRangeIsNamedAndTold) {
  TempDir dir;
  std::string text = kHeader + "\r\n" + row("T1", "program", "complete", "100", "ON", "500", "") + "\r\n";
  for (const char* c1 : {" 30018", "30018 ", "+30018", "0x7542", "30018.0", "2097152", "0"})
    text += row("T2", "program", "complete", c1, "ON", "501", "") + "\r\n";
  std::string log = write_file(dir, "bad.csv", text);
  CommandResult r = log_of({log});
  EXPECT_EQ(r.status, 3) << r.err;
  for (const char* said : {"line 3: capcode1 is not a number:  30018; left out", "line 4: capcode1 is not a number: 30018 ;",
                           "line 5: capcode1 is not a number: +30018;", "line 6: capcode1 is not a number: 0x7542;",
                           "line 7: capcode1 is not a number: 30018.0;",
                           "line 8: capcode1 2097152 is outside 8 to 2097151; left out",
                           "line 9: capcode1 0 is outside 8 to 2097151; left out"})
    EXPECT_NE(r.err.find(said), std::string::npos) << said << "\n" << r.err;
  EXPECT_NE(r.out.find("7 rows left out (see the messages)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("capcode 1 given out: 100 (1 value)"), std::string::npos) << r.out;
}

// Each is refused with one line naming it; the logs beside it are still read.
TEST(LogReport, FilesThatAreNotLogsAreStatusTwo) {
  TempDir dir;
  std::string good = write_file(dir, "good.csv", kHeader + "\r\n" + row("T1", "program", "complete", "100", "ON", "500", "") + "\r\n");
  std::string empty = write_file(dir, "empty.csv", "");
  struct Case {
    std::string name;
    std::string why;
  };
  std::vector<Case> cases{
      {write_file(dir, "b1", std::string(128, '\0')), "not a programming log: its first line is not the log's header"},
      {write_file(dir, "notes.txt", "time,operation,result\r\n"),
       "not a programming log: its first line is not the log's header"},
      {write_file(dir, "late.csv", "\r\n" + kHeader + "\r\n"), "not a programming log: its first line is not the log's header"},
      {write_file(dir, "more.csv", kHeader + ",extra\r\n"), "not a programming log: its first line is not the log's header"},
      {(dir.path / "missing.csv").string(), "No such file or directory"},
      {dir.path.string(), "not a regular file"},
  };
  for (const Case& c : cases) {
    CommandResult r = log_of({good, c.name, empty});
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_EQ(r.err, "qmprog: " + c.name + ": " + c.why + "\n");
    EXPECT_NE(r.out.find("  capcode 1 given out: 100 (1 value)\n"), std::string::npos) << r.out;
  }
  CommandResult r = log_of({empty});
  EXPECT_EQ(r.status, 0) << "an empty file is a log that holds nothing yet: " << r.err;
  EXPECT_NE(r.out.find("  capcode 1 given out: none\n"), std::string::npos) << r.out;

  // The same log twice would make every pager a clash.
  CommandResult twice = log_of({good, (dir.path / "." / "good.csv").string()});
  EXPECT_EQ(twice.status, 0) << twice.out;
  EXPECT_EQ(twice.err, "qmprog: " + (dir.path / "." / "good.csv").string() + ": the same file as " + good +
                           ", read once\n");
}

TEST(LogReport, UsageErrors) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{}, {"--json"}, {"--csv", "x"}}) {
    CommandResult r = log_of(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.starts_with("qmprog: ")) << r.err;
    EXPECT_NE(r.err.find("usage: qmprog log [--json | --given] FILE...\n"), std::string::npos) << r.err;
  }
  // After "--" a name is a file, whatever it looks like.
  CommandResult r = log_of({"--", "--json"});
  EXPECT_EQ(r.err, "qmprog: --json: No such file or directory\n");
}

// A record cut inside a quoted field swallows every row after it: the log
// is not read as all well but refused where the quote opened, status 2,
// with the rows before it still counted.
TEST(LogReport, AQuoteThatNeverClosesIsStatusTwoWithItsLine) {
  TempDir dir;
  std::string torn = row("T2", "program", "complete", "101", "ON", "501", "ORDER, 7");
  torn.resize(torn.size() - 2);  // the power cut before the quote closed
  std::string text = kHeader + "\r\n" + row("T1", "program", "complete", "100", "ON", "500", "") + "\r\n" + torn +
                     "\r\n" +
                     row("T3", "program", "complete", "100", "ON", "502", "") + "\r\n";
  std::string log = write_file(dir, "log.csv", text);
  CommandResult r = log_of({log});
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_EQ(r.err, "qmprog: " + log + ": line 3: a quote opened here never closes, so no row from there on can be read\n");
  EXPECT_NE(r.out.find("  capcode 1 given out: 100 (1 value)\n"), std::string::npos) << r.out;
}

// The station and qmprog log take a header the same way: one a
// spreadsheet saved with its names quoted is the log's header for both.
TEST(LogReport, AQuotedHeaderIsALogForTheStationAndForTheReport) {
  TempDir dir;
  std::string log = write_file(dir, "log.csv", "\"time\"" + kHeader.substr(4) + "\r\n" +
                                                   row("T1", "program", "complete", "100", "ON", "500", "") + "\r\n");
  EXPECT_EQ(log_file_problem(disk, log), std::nullopt);
  CommandResult r = log_of({log});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  capcode 1 given out: 100 (1 value)\n"), std::string::npos) << r.out;
  std::string bad = write_file(dir, "bad.csv", "\"time" + kHeader.substr(4) + "\r\n");
  EXPECT_EQ(log_file_problem(disk, bad), "not a programming log");
  EXPECT_EQ(log_of({bad}).status, 2);
}

// Labels and ports are whatever bytes the station was given (a Latin-1
// terminal's label, an escape in a file name): the JSON is still UTF-8
// JSON, and the text lets no control character through to the terminal.
TEST(LogReport, AnyBytesInTheLogGiveValidJsonAndHarmlessText) {
  TempDir dir;
  std::string latin1 = "PO \xe9t\xe9";
  std::string text = kHeader + "\r\n" + row("T1", "program", "complete", "100", "ON", "500", latin1) + "\r\n" +
                     row("T2", "program", "interrupted", "101", "ON", "501", "bell\a\x1b[2J\xc2\x9b") + "\r\n";
  std::string log = write_file(dir, "log.csv", text);
  CommandResult j = log_of({"--json", log});
  EXPECT_TRUE(valid_utf8(j.out)) << j.out;
  std::string why;
  auto doc = parse_json(j.out, why);
  ASSERT_TRUE(doc) << why << j.out;
  EXPECT_EQ((*doc)["batches"][0]["batch"].string, "PO \u00e9t\u00e9") << "each stray byte as its Latin-1 character";
  CommandResult r = log_of({log});
  for (char c : r.out) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << static_cast<int>(c);
  EXPECT_NE(r.out.find("batch bell\\x07\\x1B[2J\\xC2\\x9B"), std::string::npos) << r.out;
}

// The capcodes given out, for the paging network: one CSV row per complete
// programming run, read back by any CSV reader.
TEST(LogReport, GivenWritesTheCapcodesGivenOutAsCsv) {
  TempDir dir;
  std::string text = kHeader + "\r\n" + row("T1", "program", "complete", "100", "ON", "500", "ORDER, 4711") + "\r\n" +
                     row("T2", "program", "failure", "101", "ON", "501", "") + "\r\n" +
                     row("T3", "read", "complete", "102", "ON", "502", "") + "\r\n" +
                     row("T4", "program", "complete", "101", "OFF", "501", "") + "\r\n";
  std::string log = write_file(dir, "log.csv", text);
  CommandResult r = log_of({"--given", log});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "time,port,batch,capcode1,enable1,capcode2,enable2\r\n"
            "T1,/dev/parport0,\"ORDER, 4711\",100,ON,500,ON\r\n"
            "T4,/dev/parport0,,101,OFF,501,ON\r\n");
  EXPECT_EQ(log_of({"--given", "--json", log}).status, 2);
}

// One batch's capcodes for the network, its fields shown as the report
// shows them: no control character reaches the terminal or the file.
TEST(LogReport, GivenForOneBatchWithControlCharactersShownAsHex) {
  TempDir dir;
  std::string text = kHeader + "\r\n" + row("T1", "program", "complete", "100", "ON", "500", "A") + "\r\n" +
                     row("T2", "program", "complete", "101", "ON", "501", "B") + "\r\n" +
                     row("T3", "program", "complete", "102", "ON", "502", "A") + "\r\n" +
                     row("T4", "program", "complete", "103", "ON", "503", std::string("E\x1b[2J\x7f")) + "\r\n";
  std::string log = write_file(dir, "log.csv", text);
  CommandResult r = log_of({"--given", "--batch", "A", log});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "time,port,batch,capcode1,enable1,capcode2,enable2\r\n"
            "T1,/dev/parport0,A,100,ON,500,ON\r\n"
            "T3,/dev/parport0,A,102,ON,502,ON\r\n");
  r = log_of({"--given", log});
  EXPECT_NE(r.out.find("T4,/dev/parport0,E\\x1B[2J\\x7F,103,ON,503,ON\r\n"), std::string::npos) << r.out;
  EXPECT_EQ(log_of({"--given", "--batch", "Z", log}).out, "time,port,batch,capcode1,enable1,capcode2,enable2\r\n");
  EXPECT_EQ(log_of({"--batch", "A", log}).status, 2) << "--batch goes with --given";
  EXPECT_EQ(log_of({"--given", log, "--batch"}).status, 2);
}

// From the earliest run to the latest whatever the order of the logs, in
// any UTC offset, times with milliseconds among times without.
TEST(LogReport, FromAndToAreTheEarliestAndTheLatestRun) {
  TempDir dir;
  std::string later = write_file(dir, "desk2.csv",
                                 kHeader + "\r\n" +
                                     row("2027-01-02T09:14:03.127+01:00", "program", "complete", "102", "ON", "502", "X") +
                                     "\r\n" + row("2027-01-02T09:14:03+01:00", "program", "complete", "101", "ON", "501", "X") +
                                     "\r\n");
  std::string earlier = write_file(dir, "desk1.csv",
                                   kHeader + "\r\n" +
                                       row("2027-01-02T07:00:00+00:00", "program", "complete", "100", "ON", "500", "X") +
                                       "\r\n" + row("2027-01-02T08:59:00+01:00", "program", "complete", "103", "ON", "503", "X") +
                                       "\r\n");
  CommandResult r = log_of({later, earlier});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("  from 2027-01-02T07:00:00+00:00 to 2027-01-02T09:14:03.127+01:00\n"), std::string::npos)
      << r.out;
  r = log_of({"--json", later, earlier});
  EXPECT_NE(r.out.find("\"first_time\": \"2027-01-02T07:00:00+00:00\", \"last_time\": \"2027-01-02T09:14:03.127+01:00\""),
            std::string::npos)
      << r.out;
}

TEST(CsvRows, QuotedFieldsLineEndsAndLineNumbers) {
  auto rows = csv_rows("a,\"b,\"\"c\"\"\"\r\n\r\n\"x\r\ny\",\nlast,\"\"");
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].line, 1u);
  EXPECT_EQ(rows[0].fields, (std::vector<std::string>{"a", "b,\"c\""}));
  EXPECT_EQ(rows[1].line, 3u);
  EXPECT_EQ(rows[1].fields, (std::vector<std::string>{"x\r\ny", ""}));
  EXPECT_EQ(rows[2].line, 5u);
  EXPECT_EQ(rows[2].fields, (std::vector<std::string>{"last", ""}));
}

}  // namespace
}  // namespace qm::test
