// SPDX-License-Identifier: GPL-2.0-or-later
// The programming log's text on its own: time stamps, quoting, columns.
#include "records/csv_rows.h"
#include "records/log_csv.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "records/log_check.h"
#include "support/temp_dir.h"
#include "support/test_files.h"

namespace qm::test {
namespace {

// Takes the date as it is written and shifts it to the bases of struct tm: 2024 becomes 124 and
// March becomes 2. The offset is in seconds east of UTC. The millisecond is left unset, so these
// times print without a fraction.
LocalTime at(int year, int mon, int day, int h, int m, int s, long offset) {
  LocalTime t;
  t.tm.tm_year = year - 1900;
  t.tm.tm_mon = mon - 1;
  t.tm.tm_mday = day;
  t.tm.tm_hour = h;
  t.tm.tm_min = m;
  t.tm.tm_sec = s;
  t.utc_offset = offset;
  return t;
}

TEST(LogCsv, TimeIsIso8601WithTheUtcOffset) {
  EXPECT_EQ(iso8601(at(2024, 3, 5, 14, 7, 9, 3600)), "2024-03-05T14:07:09+01:00");
  // Second 60, a leap second, must print as given and not roll over into the next year.
  EXPECT_EQ(iso8601(at(1999, 12, 31, 23, 59, 60, 0)), "1999-12-31T23:59:60+00:00");
  // The offset is -19800 seconds; the minus sign belongs to hours and minutes together, giving
  // -05:30.
  EXPECT_EQ(iso8601(at(2024, 1, 1, 0, 0, 0, -(5 * 3600 + 30 * 60))), "2024-01-01T00:00:00-05:30");
  EXPECT_EQ(iso8601(at(2024, 6, 1, 8, 0, 0, 13 * 3600 + 45 * 60)), "2024-06-01T08:00:00+13:45");
}

// Milliseconds where the clock gives them; a time to the second as before.
TEST(LogCsv, TimeHasItsMillisecondsAndOrdersWithTimesWithout) {
  LocalTime t = at(2027, 1, 2, 9, 14, 3, 3600);
  t.millisecond = 127;
  EXPECT_EQ(iso8601(t), "2027-01-02T09:14:03.127+01:00");
  // The fraction is padded to three digits; without the zeros, 5 ms would read as half a second.
  t.millisecond = 5;
  EXPECT_EQ(iso8601(t), "2027-01-02T09:14:03.005+01:00");
  // The current time can't be predicted, so only the length is compared: 29 characters, which
  // shows that the station's clock gives milliseconds.
  EXPECT_EQ(iso8601(local_time_now()).size(), std::string("2027-01-02T09:14:03.127+01:00").size());

  EXPECT_EQ(earlier_time("2027-01-02T09:14:03+01:00", "2027-01-02T09:14:03.127+01:00"), true);
  EXPECT_EQ(earlier_time("2027-01-02T09:14:03.127+01:00", "2027-01-02T09:14:03+01:00"), false);
  // Both are compared in UTC: 08:14:04 against 08:14:03.999, so the first is later by one
  // millisecond.
  EXPECT_EQ(earlier_time("2027-01-02T08:14:04+00:00", "2027-01-02T09:14:03.999+01:00"), false);
  // The second time is 00:59:59 UTC on 1 March, so the first is earlier although its text sorts
  // after.
  EXPECT_EQ(earlier_time("2027-03-01T00:00:00+00:00", "2027-02-28T23:59:59-01:00"), true);
  // Crossing the leap day, the first becomes 01:00:00 UTC on 1 March, one second after the other.
  EXPECT_EQ(earlier_time("2024-02-29T23:00:00-02:00", "2024-03-01T00:59:59+00:00"), false);
  // Text that isn't a full time has no order at all, which is kept apart from "not earlier"; the
  // next case lacks just one digit of its offset.
  EXPECT_EQ(earlier_time("T1", "2027-01-02T09:14:03+01:00"), std::nullopt);
  EXPECT_EQ(earlier_time("2027-01-02T09:14:03+01:0", "2027-01-02T09:14:03+01:00"), std::nullopt);
  // Old readers compare times of one offset as text: still in order.
  EXPECT_LT(std::string("2027-01-02T09:14:03+01:00"), std::string("2027-01-02T09:14:03.127+01:00"));
  // Here 3 against 4 decides before the fraction is reached; in the pair above, '+' sorts before
  // '.' in ASCII.
  EXPECT_LT(std::string("2027-01-02T09:14:03.999+01:00"), std::string("2027-01-02T09:14:04+01:00"));
}

TEST(LogCsv, FieldsWithCommasQuotesOrLineBreaksAreQuoted) {
  EXPECT_EQ(csv_field("sim:pager.bin"), "sim:pager.bin");
  EXPECT_EQ(csv_field(""), "");
  EXPECT_EQ(csv_field("a,b"), "\"a,b\"");
  EXPECT_EQ(csv_field("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(csv_field("two\nlines"), "\"two\nlines\"");
  EXPECT_EQ(csv_field("cr\r"), "\"cr\r\"");
}

TEST(LogCsv, HeaderAndRecordHaveTheSameColumnsAndEndInCrLf) {
  EXPECT_EQ(csv_header(),
            "time,operation,result,port,agent_code,pager_agent_code,capcode1,enable1,capcode2,enable2,capcode3,"
            "enable3,capcode4,enable4,capcode5,enable5,capcode6,enable6,next_capcode1,next_capcode2,batch\r\n");

  LogRecord rec;
  rec.time = "2024-03-05T14:07:09+01:00";
  rec.operation = LinkOperation::program;
  rec.result = LinkResult::complete;
  rec.port = "sim:/tmp/a,b.bin";
  rec.agent = 0x0A;
  rec.pager_agent = 0x00;
  // The values are written whether or not the capcode is enabled, and a zero is written as 0, not
  // as an empty field.
  rec.capcodes = {{{8, true}, {2097151, false}, {30018, true}, {1, true}, {0, false}, {1234567, false}}};
  rec.next_capcode1 = 9;
  rec.batch = "PO 17, \"rush\"";
  EXPECT_EQ(csv_line(rec),
            "2024-03-05T14:07:09+01:00,program,complete,\"sim:/tmp/a,b.bin\",0A,00,8,ON,2097151,OFF,30018,ON,1,ON,"
            "0,OFF,1234567,OFF,9,,\"PO 17, \"\"rush\"\"\"\r\n");

  // Capcodes that were never set leave their twelve fields empty, so the row still has all 21
  // columns. The agent code prints as 00, while the unset pager agent code stays empty.
  LogRecord nothing_read;
  nothing_read.operation = LinkOperation::verify;
  nothing_read.result = LinkResult::port_failed;
  nothing_read.port = "/dev/parport0";
  EXPECT_EQ(csv_line(nothing_read), ",verify,port failed,/dev/parport0,00,,,,,,,,,,,,,,,,\r\n");
}

// A log begun by an earlier station (no batch column) keeps its columns;
// anything else is no log of ours.
TEST(LogCsv, ALogsColumnsComeFromItsOwnHeader) {
  // The header is taken without its CRLF, as log_columns is given it here.
  std::string now = csv_header().substr(0, csv_header().size() - 2);
  std::string before = now.substr(0, now.size() - std::string(",batch").size());
  ASSERT_EQ(log_columns(now), station_columns());
  auto older = log_columns(before);
  ASSERT_TRUE(older);
  EXPECT_EQ(older->size(), station_columns().size() - 1);
  // The match is exact: an added column, another name in the last place or one trailing space is
  // enough to refuse the header.
  for (const std::string& other : std::vector<std::string>{"", "time", now + ",extra", before + ",next_capcode3", "QM360 configuration", now + " "})
    EXPECT_EQ(log_columns(other), std::nullopt) << other;

  LogRecord rec;
  rec.time = "t";
  rec.port = "p";
  rec.batch = "B1";
  // The operation and result were not set above, so "read" and "complete" are the defaults of a
  // LogRecord. The batch label is dropped, leaving 20 fields to match the older header.
  EXPECT_EQ(csv_line(log_row(rec), *older), "t,read,complete,p,00,,,,,,,,,,,,,,,\r\n") << "no batch field";
}

TEST(LogCsv, SplitsALineAsItWasQuoted) {
  EXPECT_EQ(first_csv_row("a,\"b,c\",\"say \"\"hi\"\"\",,"),
            (std::vector<std::string>{"a", "b,c", "say \"hi\"", "", ""}));
  EXPECT_EQ(first_csv_row("\"open"), std::nullopt);
}

// Fed in pieces of one byte, the reader reads what it reads whole, and a
// quote left open is not a row: it says where it began.
TEST(LogCsv, TheReaderTakesTextInAnyPiecesAndTellsAnOpenQuote) {
  std::string text = "a,\"b\r\n\"\"c\"\"\"\r\nx\r,y\n\"\"\r\nlast,\"open\r\nmore,rows\r\n";
  std::vector<CsvRow> rows;
  CsvReader reader([&](const CsvRow& row) { rows.push_back(row); });
  // Single bytes split every doubled quote and every CRLF between two calls, so the reader has to
  // carry its state from one to the next.
  for (char c : text) reader.feed(std::string_view(&c, 1));
  // Until the text is declared ended, a closing quote could still come.
  reader.finish();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].fields, (std::vector<std::string>{"a", "b\r\n\"c\""}));
  EXPECT_EQ(rows[1].fields, (std::vector<std::string>{"x\r", "y"}));
  // A quoted empty field alone on its line is a row of one empty field, not a blank line to skip.
  EXPECT_EQ(rows[2].fields, (std::vector<std::string>{""}));
  EXPECT_EQ(rows[2].line, 4u);
  EXPECT_EQ(reader.open_quote_line(), 5u);
  EXPECT_EQ(csv_rows(text).size(), 3u) << "the same read whole";
}

// A header a spreadsheet saved with its names quoted is the same header,
// for the station as for qmprog log.
TEST(LogCsv, AQuotedHeaderIsTheSameHeader) {
  std::string now = csv_header().substr(0, csv_header().size() - 2);
  // Skips the four letters of the bare "time" and puts the quoted name in their place.
  std::string quoted = "\"time\"" + now.substr(4);
  EXPECT_EQ(log_columns(quoted), station_columns());
  EXPECT_EQ(log_columns("\"time" + now.substr(4)), std::nullopt) << "a quote that never closes";
  EXPECT_EQ(log_columns(quoted + "\r\nx"), std::nullopt) << "two rows are no header";
}

}  // namespace
}  // namespace qm::test

namespace qm::test {
namespace {

// At start, the file --log names is a log, or nothing yet, or refused.
TEST(LogCheck, OnlyALogOrNothingIsTaken) {
  TempDir dir;
  TestFiles fs(dir.path.string());
  std::string now = csv_header();
  std::string older = now.substr(0, now.size() - std::string(",batch\r\n").size()) + "\r\n";
  // Binary mode keeps the line ends exactly as given, which the CRLF and LF cases depend on.
  auto write = [&](const char* name, const std::string& text) { std::ofstream(dir.path / name, std::ios::binary) << text; };
  write("empty.csv", "");
  write("log.csv", now + "x,read\r\n");
  write("older.csv", older);
  write("lf.csv", now.substr(0, now.size() - 2) + "\n");
  write("b1", std::string(128, '\0'));
  write("notes.txt", "time,operation\r\n");
  // The full header without a line end is refused, though a bare LF in lf.csv is enough.
  write("no-line-end.csv", now.substr(0, now.size() - 2));
  std::filesystem::create_directory(dir.path / "folder");
  struct Case {
    const char* name;
    // Empty means the file can be taken as the log; this includes a path whose folder doesn't
    // exist.
    std::optional<std::string> problem;
  };
  for (const Case& c : {Case{"missing.csv", std::nullopt}, Case{"empty.csv", std::nullopt},
                        Case{"log.csv", std::nullopt}, Case{"older.csv", std::nullopt}, Case{"lf.csv", std::nullopt},
                        Case{"b1", "not a programming log"}, Case{"notes.txt", "not a programming log"},
                        Case{"no-line-end.csv", "not a programming log"}, Case{"folder", "not a regular file"},
                        Case{"no/such/folder/log.csv", std::nullopt}})
    EXPECT_EQ(log_file_problem(fs, c.name), c.problem) << c.name;
  // Only a log begun without the batch column drops a --batch label.
  EXPECT_TRUE(log_lacks_batch_column(fs, "older.csv"));
  // False doesn't prove that the column is there: a missing file, an empty one and one that is no
  // log give it too.
  for (const char* name : {"log.csv", "empty.csv", "missing.csv", "b1"}) EXPECT_FALSE(log_lacks_batch_column(fs, name)) << name;
}

}  // namespace
}  // namespace qm::test
