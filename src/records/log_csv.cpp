// SPDX-License-Identifier: GPL-2.0-or-later
#include "records/log_csv.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/hex_text.h"
#include "records/csv_rows.h"

namespace qm {

namespace {

// Turns log records into CSV lines and recognises the header lines a log may begin with.
// csv_columns is the one list of names and order: csv_header writes it, csv_fields fills a row in
// that same order, and log_columns_of compares a file's header with it. csv_line then picks fields
// by name, so a row made in this station's columns can go into a log with fewer. The text
// functions for operations and results are paired with searches that go the other way.
constexpr std::string_view kLineEnd = "\r\n";

// As the screen shows the agent code.
std::string hex_byte(uint8_t b) { return hex_digits(b, 2); }

// Quotes each field as needed and ends the line with CRLF. waiting_note in the programming log
// cuts exactly those two characters off again.
std::string joined(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) line += ',';
    line += csv_field(fields[i]);
  }
  return line + std::string(kLineEnd);
}

// Keeps a value that is absent apart from a zero: the first becomes an empty field, the second is
// written out.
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
  // The offset comes in seconds and the sign is written apart, so the division works on the
  // absolute value: -12600 gives 210 minutes, then 3 and 30, written as -03:30.
  long offset = std::labs(t.utc_offset) / 60;
  char zone[32];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", t.utc_offset < 0 ? '-' : '+', offset / 60, offset % 60);
  return std::string(date) + zone;
}

std::string_view operation_text(LinkOperation op) {
  switch (op) {
    case LinkOperation::read: return "read";
    case LinkOperation::verify: return "verify";
    case LinkOperation::program: return "program";
  }
  return "";
}

// Searches through result_text, so the words stand in one place only; a result missing from
// kLoggedResults would be written but not recognised when read back.
std::optional<LinkResult> result_of_text(std::string_view text) {
  for (LinkResult r : kLoggedResults)
    if (result_text(r) == text) return r;
  return std::nullopt;
}

std::optional<LinkOperation> operation_of_text(std::string_view text) {
  for (LinkOperation op : {LinkOperation::read, LinkOperation::verify, LinkOperation::program})
    if (operation_text(op) == text) return op;
  return std::nullopt;
}

std::string_view result_text(LinkResult r) {
  switch (r) {
    case LinkResult::complete: return "complete";
    case LinkResult::read_back_differs: return "failure";
    case LinkResult::refused: return "refused";
    case LinkResult::empty_cradle: return "empty cradle";
    case LinkResult::port_failed: return "port failed";
    case LinkResult::interrupted: return "interrupted";
  }
  return "";
}

std::string csv_field(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  // A quote inside is doubled, so a"b becomes "a""b", which CsvReader turns back into a"b.
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

// Built once, at the first call: 6 names, 12 for the capcodes and their enables, and 3 more, 21 in
// all. The order must stay that of csv_fields, and a new name must go at the end, since
// log_columns_of takes an older header to be the beginning of this list.
const std::vector<std::string>& csv_columns() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n{"time", "operation", "result", "port", "agent_code", "pager_agent_code"};
    for (int i = 1; i <= 6; ++i) {
      n.push_back("capcode" + std::to_string(i));
      n.push_back("enable" + std::to_string(i));
    }
    n.push_back("next_capcode1");
    n.push_back("next_capcode2");
    n.push_back("batch");
    return n;
  }();
  return names;
}

std::string csv_header() { return joined(csv_columns()); }

std::optional<std::vector<std::string>> log_columns_of(const std::vector<std::string>& names) {
  // The column sets written so far, by how many of ours they have: the
  // first lacked batch.
  constexpr size_t kFirstSet = 20;
  const std::vector<std::string>& ours = csv_columns();
  // The count is compared first, so equal never runs past the end of ours. With 20 names all but
  // batch must match; 21 need batch too.
  for (size_t n : {ours.size(), kFirstSet})
    if (names.size() == n && std::equal(names.begin(), names.end(), ours.begin())) return names;
  return std::nullopt;
}

std::optional<std::vector<std::string>> log_columns(std::string_view first_line) {
  // Read as CSV, so that a header a spreadsheet wrote back with its names
  // quoted is the same header; the line must be one row.
  std::optional<std::vector<std::string>> names;
  size_t rows = 0;
  CsvReader reader([&](const CsvRow& row) {
    if (++rows == 1) names = row.fields;
  });
  reader.feed(first_line);
  reader.finish();
  // No row comes from a blank line or from a quote left open, and two come from text with a line
  // break outside quotes; none of these is a header.
  if (rows != 1 || !names) return std::nullopt;
  return log_columns_of(*names);
}

bool has_batch_column(const std::vector<std::string>& columns) {
  return std::find(columns.begin(), columns.end(), "batch") != columns.end();
}

// Fields are placed by position, so each push must keep the order of csv_columns; a value the
// record lacks still takes its place as an empty field.
LogRow csv_fields(const LogRecord& rec) {
  LogRow fields{rec.time,
                std::string(operation_text(rec.operation)),
                std::string(result_text(rec.result)),
                rec.port,
                hex_byte(rec.agent),
                or_empty(rec.pager_agent, hex_byte)};
  for (size_t i = 0; i < 6; ++i) {
    fields.push_back(rec.capcodes ? decimal((*rec.capcodes)[i].value) : "");
    fields.push_back(rec.capcodes ? ((*rec.capcodes)[i].enabled ? "ON" : "OFF") : "");
  }
  fields.push_back(or_empty(rec.next_capcode1, decimal));
  fields.push_back(or_empty(rec.next_capcode2, decimal));
  fields.push_back(rec.batch);
  return fields;
}

std::string csv_line(const LogRow& row, const std::vector<std::string>& columns) {
  const std::vector<std::string>& ours = csv_columns();
  std::vector<std::string> fields;
  for (const std::string& name : columns) {
    // A name not in ours gives the index ours.size(), 21, which is past the end of a full row and
    // so yields an empty field.
    auto at = static_cast<size_t>(std::find(ours.begin(), ours.end(), name) - ours.begin());
    fields.push_back(at < row.size() ? row[at] : std::string());
  }
  return joined(fields);
}

std::string csv_line(const LogRecord& rec) { return csv_line(csv_fields(rec), csv_columns()); }

}  // namespace qm
