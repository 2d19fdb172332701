// SPDX-License-Identifier: GPL-2.0-or-later
// The programming log's text on its own: time stamps, quoting, columns.
#include "control/log_csv.h"

#include <gtest/gtest.h>

namespace qm::test {
namespace {

// Checks the log's text functions without a station or a file: iso8601 makes the time stamp,
// csv_field quotes one value, and csv_header and csv_line lay out the twenty columns. at() builds
// the input time, taking the calendar year and month and storing them as struct tm wants them, so
// 2024 and 3 become 124 and 2. The offset is in seconds east of UTC.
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
  // A leap second, 60, is printed as it stands, and a zero offset gives +00:00 rather than Z.
  EXPECT_EQ(iso8601(at(1999, 12, 31, 23, 59, 60, 0)), "1999-12-31T23:59:60+00:00");
  // The minus covers the whole offset: -19800 seconds is 5 hours and 30 minutes behind, not 6
  // hours behind plus 30 minutes.
  EXPECT_EQ(iso8601(at(2024, 1, 1, 0, 0, 0, -(5 * 3600 + 30 * 60))), "2024-01-01T00:00:00-05:30");
  EXPECT_EQ(iso8601(at(2024, 6, 1, 8, 0, 0, 13 * 3600 + 45 * 60)), "2024-06-01T08:00:00+13:45");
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
            "enable3,capcode4,enable4,capcode5,enable5,capcode6,enable6,next_capcode1,next_capcode2\r\n");

  LogRecord rec;
  rec.time = "2024-03-05T14:07:09+01:00";
  rec.operation = LinkOperation::program;
  rec.result = LinkResult::complete;
  rec.port = "sim:/tmp/a,b.bin";
  rec.agent = 0x0A;
  rec.pager_agent = 0x00;
  rec.capcodes = {{{8, true}, {2097151, false}, {30018, true}, {1, true}, {0, false}, {1234567, false}}};
  rec.next_capcode1 = 9;
  EXPECT_EQ(csv_line(rec),
            "2024-03-05T14:07:09+01:00,program,complete,\"sim:/tmp/a,b.bin\",0A,00,8,ON,2097151,OFF,30018,ON,1,ON,"
            "0,OFF,1234567,OFF,9,\r\n");

  // Unset values keep their commas, so fifteen empty columns follow the agent code.
  LogRecord nothing_read;
  nothing_read.operation = LinkOperation::verify;
  nothing_read.result = LinkResult::port_failed;
  nothing_read.port = "/dev/parport0";
  EXPECT_EQ(csv_line(nothing_read), ",verify,port failed,/dev/parport0,00,,,,,,,,,,,,,,,\r\n");
}

}  // namespace
}  // namespace qm::test
