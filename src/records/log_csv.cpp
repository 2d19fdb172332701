// SPDX-License-Identifier: GPL-2.0-or-later
#include "records/log_csv.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/hex_text.h"
#include "records/csv_rows.h"

namespace qm {

namespace {

// Turns log records into CSV text and CSV text back into rows. A LogRecord goes through log_row,
// which runs the write function of the columns in kLogColumns, and csv_line then joins the row's
// fields in the order of a column list. Reading goes the other way: a header is matched to a known
// column list, and log_row_of puts a line's fields under it. Both ways use the same tables of
// columns and words, so what is written can be read back. The time functions work on the text that
// iso8601 makes.
constexpr std::string_view kLineEnd = "\r\n";

// As the screen shows the agent code.
std::string hex_byte(uint8_t b) { return hex_digits(b, 2); }

// The CRLF is part of the result, so lines can be put one after the other as they are.
// ProgrammingLog::waiting_note cuts off exactly these two characters.
std::string joined(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) line += ',';
    line += csv_field(fields[i]);
  }
  return line + std::string(kLineEnd);
}

template <typename T, typename F>
std::string or_empty(const std::optional<T>& v, F text) {
  return v ? text(*v) : std::string();
}

std::string decimal(uint32_t v) { return std::to_string(v); }

}  // namespace

std::string iso8601(const LocalTime& t) {
  char date[64];
  std::snprintf(date, sizeof date, "%04d-%02d-%02dT%02d:%02d:%02d", t.tm.tm_year + 1900, t.tm.tm_mon + 1,
                t.tm.tm_mday, t.tm.tm_hour, t.tm.tm_min, t.tm.tm_sec);
  // Milliseconds outside 0 to 999 count as unknown and are left out. Otherwise three digits are
  // written, 7 as ".007", which is the width instant_of expects.
  if (t.millisecond >= 0 && t.millisecond < 1000) {
    size_t at = std::string_view(date).size();
    std::snprintf(date + at, sizeof date - at, ".%03d", t.millisecond);
  }
  // The sign comes from utc_offset itself and the digits from its absolute value, so an offset
  // under an hour keeps its minus: -1800 seconds gives 30 minutes and "-00:30".
  long offset = std::labs(t.utc_offset) / 60;
  char zone[32];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", t.utc_offset < 0 ? '-' : '+', offset / 60, offset % 60);
  return std::string(date) + zone;
}

namespace {

// Milliseconds since 1970 in UTC of a time as iso8601 writes it.
std::optional<int64_t> instant_of(std::string_view t) {
  // Takes exactly n decimal digits at a fixed place; a sign, a space or the end of the text gives
  // none.
  auto digits = [&](size_t at, size_t n) -> std::optional<int> {
    if (at + n > t.size()) return std::nullopt;
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (t[i] < '0' || t[i] > '9') return std::nullopt;
      v = v * 10 + (t[i] - '0');
    }
    return v;
  };
  // 25 characters is the form without milliseconds: 19 for date and time, 6 for the zone. Testing
  // the size first keeps the fixed places read here and t[19] below inside the text.
  if (t.size() < 25 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':') return std::nullopt;
  auto year = digits(0, 4), month = digits(5, 2), day = digits(8, 2);
  auto hour = digits(11, 2), minute = digits(14, 2), second = digits(17, 2);
  if (!year || !month || !day || !hour || !minute || !second || *month < 1 || *month > 12) return std::nullopt;
  size_t at = 19;
  int ms = 0;
  if (t[at] == '.') {
    auto m = digits(at + 1, 3);
    if (!m) return std::nullopt;
    ms = *m;
    at += 4;
  }
  // Exactly the six characters of the zone must be left, so a text with milliseconds has 29. The
  // size test comes first because t[at + 3] is only in range once it holds.
  if (t.size() != at + 6 || (t[at] != '+' && t[at] != '-') || t[at + 3] != ':') return std::nullopt;
  auto oh = digits(at + 1, 2), om = digits(at + 4, 2);
  if (!oh || !om) return std::nullopt;
  // Days from the civil date (Howard Hinnant's algorithm).
  int y = *year - (*month <= 2);
  // Years are counted from March here, so that a leap day is the last of its year. 1970-01-01 has
  // y 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is day 0.
  int era = y / 400;
  int yoe = y - era * 400;
  int doy = (153 * (*month + (*month > 2 ? -3 : 9)) + 2) / 5 + *day - 1;
  int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  int64_t days = static_cast<int64_t>(era) * 146097 + doe - 719468;
  // Local time is ahead of UTC by the offset, so it is subtracted below: 14:07:09+01:00 becomes
  // 13:07:09 in UTC.
  int64_t offset = (*oh * 60 + *om) * 60 * (t[at] == '-' ? -1 : 1);
  int64_t seconds = days * 86400 + *hour * 3600 + *minute * 60 + *second - offset;
  return seconds * 1000 + ms;
}

}  // namespace

// Comparing the texts would go wrong across offsets: 01:30+01:00 is 00:30 in UTC and so before
// 01:00+00:00 of the same date. A time without milliseconds counts as .000.
std::optional<bool> earlier_time(std::string_view a, std::string_view b) {
  auto x = instant_of(a), y = instant_of(b);
  if (x && y) return *x < *y;
  return std::nullopt;
}

std::string_view operation_text(LinkOperation op) {
  for (const OperationWord& w : kOperationWords)
    if (w.operation == op) return w.word;
  return "";
}

std::string_view result_text(LinkResult r) {
  for (const ResultWord& w : kResultWords)
    if (w.result == r) return w.word;
  return "";
}

// The match is exact, case included, against the table operation_text writes from. An empty field
// matches no word and gives none.
std::optional<LinkOperation> operation_of_text(std::string_view text) {
  for (const OperationWord& w : kOperationWords)
    if (w.word == text) return w.operation;
  return std::nullopt;
}

std::optional<LinkResult> result_of_text(std::string_view text) {
  for (const ResultWord& w : kResultWords)
    if (w.word == text) return w.result;
  return std::nullopt;
}

std::string_view enable_text(bool on) { return on ? "ON" : "OFF"; }

// Only "ON" is on; an empty field or "on" reads as off, without complaint.
bool enabled_of_text(std::string_view text) { return text == enable_text(true); }

std::optional<uint32_t> number_of_text(std::string_view text) {
  uint32_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // from_chars stops at the first character that is no digit, so the end is checked to refuse
  // "123x". A leading space or sign, or a value above 4294967295, comes back as an error.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (char c : text) {
    // A quote inside a quoted field is doubled, so a"b is written as "a""b".
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

namespace {

// A template on N, so that each capcode gets a plain function that LogColumn::write can point to.
// N counts from 1 and the array from 0. A record without capcodes gives an empty field, not a 0.
template <int N>
std::string capcode_field_text(const LogRecord& r) {
  return r.capcodes ? decimal((*r.capcodes)[N - 1].value) : "";
}

template <int N>
std::string enable_field_text(const LogRecord& r) {
  return r.capcodes ? std::string(qm::enable_text((*r.capcodes)[N - 1].enabled)) : "";
}

template <int N>
LogColumn capcode_column(std::string_view name) {
  return {capcode_field(N), name, capcode_field_text<N>};
}

template <int N>
LogColumn enable_column(std::string_view name) {
  return {enable_field(N), name, enable_field_text<N>};
}

}  // namespace

// The order here is the order of the header and of station_columns. log_columns_of knows only the
// column lists built from this table, so renaming or moving a column makes it refuse the headers
// of existing logs. The false on batch sets in_first_logs.
const std::array<LogColumn, kLogFields> kLogColumns{{
    {LogField::time, "time", [](const LogRecord& r) { return r.time; }},
    {LogField::operation, "operation", [](const LogRecord& r) { return std::string(operation_text(r.operation)); }},
    {LogField::result, "result", [](const LogRecord& r) { return std::string(result_text(r.result)); }},
    {LogField::port, "port", [](const LogRecord& r) { return r.port; }},
    {LogField::agent_code, "agent_code", [](const LogRecord& r) { return hex_byte(r.agent); }},
    {LogField::pager_agent_code, "pager_agent_code", [](const LogRecord& r) { return or_empty(r.pager_agent, hex_byte); }},
    capcode_column<1>("capcode1"), enable_column<1>("enable1"),
    capcode_column<2>("capcode2"), enable_column<2>("enable2"),
    capcode_column<3>("capcode3"), enable_column<3>("enable3"),
    capcode_column<4>("capcode4"), enable_column<4>("enable4"),
    capcode_column<5>("capcode5"), enable_column<5>("enable5"),
    capcode_column<6>("capcode6"), enable_column<6>("enable6"),
    {LogField::next_capcode1, "next_capcode1", [](const LogRecord& r) { return or_empty(r.next_capcode1, decimal); }},
    {LogField::next_capcode2, "next_capcode2", [](const LogRecord& r) { return or_empty(r.next_capcode2, decimal); }},
    {LogField::batch, "batch", [](const LogRecord& r) { return r.batch; }, false},
}};

const LogColumn& log_column(LogField f) {
  for (const LogColumn& col : kLogColumns)
    if (col.field == f) return col;
  std::abort();  // every field has its column
}

const LogColumns& station_columns() {
  static const LogColumns all = [] {
    LogColumns c;
    for (const LogColumn& col : kLogColumns) c.push_back(col.field);
    return c;
  }();
  return all;
}

std::string csv_header() {
  std::vector<std::string> names;
  for (const LogColumn& col : kLogColumns) names.emplace_back(col.name);
  return joined(names);
}

std::optional<LogColumns> log_columns_of(const std::vector<std::string>& names) {
  // The column sets written so far: every column, and those of the first logs.
  for (bool first_logs : {false, true}) {
    LogColumns columns;
    for (const LogColumn& col : kLogColumns)
      if (!first_logs || col.in_first_logs) columns.push_back(col.field);
    // A header has either 21 names or, without batch, 20. The names must then agree one by one and
    // in order; a header with its columns rearranged is refused.
    if (names.size() != columns.size()) continue;
    bool same = true;
    for (size_t i = 0; i < names.size() && same; ++i) same = names[i] == log_column(columns[i]).name;
    if (same) return columns;
  }
  return std::nullopt;
}

std::optional<LogColumns> log_columns(std::string_view first_line) {
  // Read as CSV, so that a header a spreadsheet wrote back with its names
  // quoted is the same header; the line must be one row.
  std::optional<std::vector<std::string>> names;
  size_t rows = 0;
  CsvReader reader([&](const CsvRow& row) {
    if (++rows == 1) names = row.fields;
  });
  reader.feed(first_line);
  reader.finish();
  // No row at all, or a second one, means the text is not a single header line.
  if (rows != 1 || !names) return std::nullopt;
  return log_columns_of(*names);
}

bool has_batch_column(const LogColumns& columns) {
  return std::find(columns.begin(), columns.end(), LogField::batch) != columns.end();
}

LogRow log_row(const LogRecord& rec) {
  LogRow row;
  for (const LogColumn& col : kLogColumns) row[col.field] = col.write(rec);
  return row;
}

std::optional<LogRow> log_row_of(const LogColumns& columns, const std::vector<std::string>& fields) {
  if (fields.size() != columns.size()) return std::nullopt;
  LogRow row;
  // A column the log lacks keeps the empty string LogRow starts with, so a row from a log without
  // batch reads like one whose run had no label.
  for (size_t i = 0; i < columns.size(); ++i) row[columns[i]] = fields[i];
  return row;
}

// A field that columns does not name is left out, so a batch label is dropped when the log has no
// such column. has_batch_column tells a caller beforehand.
std::string csv_line(const LogRow& row, const LogColumns& columns) {
  std::vector<std::string> fields;
  for (LogField f : columns) fields.push_back(row[f]);
  return joined(fields);
}

std::string csv_line(const LogRecord& rec) { return csv_line(log_row(rec), station_columns()); }

}  // namespace qm
