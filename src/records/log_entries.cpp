// SPDX-License-Identifier: GPL-2.0-or-later
#include "records/log_entries.h"

#include <algorithm>
#include <array>
#include <span>

#include "files/file_head.h"
#include "platform/error_text.h"
#include "records/csv_rows.h"
#include "records/log_csv.h"

namespace qm {

namespace {

// A capcode's value and enable, none when the record leaves them empty;
// why not when they are something else.
std::optional<std::string> capcode_of(const LogRow& row, int n, std::optional<LoggedCapcodeValue>& out) {
  // The result is the complaint, so none means all went well; the value itself goes to out, which
  // stays untouched when the field is empty.
  const std::string& text = row[capcode_field(n)];
  if (text.empty()) return std::nullopt;
  auto v = number_of_text(text);
  if (!v) return std::string(log_column(capcode_field(n)).name) + " is not a number: " + text;
  out = LoggedCapcodeValue{*v, enabled_of_text(row[enable_field(n)])};
  return std::nullopt;
}

// The record in a line of the log whose header gave cols, or why it is left out.
std::optional<std::string> take_row(const std::string& name, const LogColumns& cols, const CsvRow& line,
                                    const EachRun& each) {
  auto row = log_row_of(cols, line.fields);
  if (!row) return std::to_string(line.fields.size()) + " fields, not " + std::to_string(cols.size());
  const std::string& op_text = (*row)[LogField::operation];
  const std::string& result_word = (*row)[LogField::result];
  auto op = operation_of_text(op_text);
  auto result = result_of_text(result_word);
  // Both words are checked before the operation is looked at, so a read or verify row with an
  // unknown result is reported too, while a well-formed one is passed over silently below.
  if (!op) return "unknown operation '" + op_text + "'";
  if (!result) return "unknown result '" + result_word + "'";
  if (*op != LinkOperation::program) return std::nullopt;
  // The values follow the order of ProgramEntry's members. A next capcode that is not a number
  // becomes none here without a warning, unlike capcodes 1 and 2.
  ProgramEntry e{name,
                 line.line,
                 (*row)[LogField::time],
                 *result,
                 (*row)[LogField::port],
                 (*row)[LogField::batch],
                 {},
                 {},
                 number_of_text((*row)[LogField::next_capcode1]),
                 number_of_text((*row)[LogField::next_capcode2])};
  auto why = capcode_of(*row, 1, e.capcode1);
  if (!why) why = capcode_of(*row, 2, e.capcode2);
  // Only a complete run must have both capcodes; record_of keeps none for a refused pager, for
  // example. The first complaint found is the one reported, and each is not called for such a row.
  if (!why && e.result == LinkResult::complete && !(e.capcode1 && e.capcode2))
    why = "a complete programming without capcodes";
  if (!why) each(e);
  return why;
}

// The rows of one log as its text comes in.
class LogScan {
 public:
  // The reader's callback holds this, so a LogScan must stay where it was built. reader_ is
  // declared last, so the members take uses exist before it. name and each are kept by reference
  // and must outlive the scan.
  LogScan(const std::string& name, const EachRun& each)
      : name_(name), each_(each), reader_([this](const CsvRow& row) { take(row); }) {}

  void feed(std::string_view text) {
    if (text.empty()) return;
    seen_ = true;
    reader_.feed(text);
  }

  LogReading finish() {
    if (!seen_) {
      reading_.is_log = true;
      return std::move(reading_);
    }
    // Must come before the headed_ test, since the reader may still hand over a last row here, and
    // that row can be the header.
    reader_.finish();
    if (!headed_) reading_.failure = kNotALog;
    // An open quote found below is also a failure, but the file remains a log and the rows before
    // it have been handed on.
    reading_.is_log = reading_.failure != kNotALog;
    if (auto line = reader_.open_quote_line(); line && reading_.is_log)
      reading_.failure = "line " + std::to_string(*line) +
                         ": a quote opened here never closes, so no row from there on can be read";
    return std::move(reading_);
  }

 private:
  static constexpr std::string_view kNotALog = "not a programming log: its first line is not the log's header";

  void take(const CsvRow& row) {
    // After a refused header the remaining rows are ignored, so they add no warnings.
    if (!reading_.failure.empty()) return;
    if (!headed_) {
      headed_ = true;
      auto columns = row.line == 1 ? log_columns_of(row.fields) : std::nullopt;
      if (!columns) {
        reading_.failure = kNotALog;
        return;
      }
      cols_ = std::move(*columns);
      return;
    }
    if (auto why = take_row(name_, cols_, row, each_))
      reading_.warnings.push_back("line " + std::to_string(row.line) + ": " + *why + "; left out");
  }

  const std::string& name_;
  const EachRun& each_;
  LogReading reading_;
  LogColumns cols_;
  bool headed_ = false;
  bool seen_ = false;
  CsvReader reader_;
};

}  // namespace

LogReading parse_log(const std::string& name, std::string_view text, const EachRun& each) {
  LogScan scan(name, each);
  scan.feed(text);
  return scan.finish();
}

LogReading read_log(FileSystem& fs, const std::string& name, const EachRun& each, std::optional<uint64_t> max_bytes) {
  LogReading reading;
  int fd = open_to_read(fs, name, true, reading.failure);
  if (fd < 0) return reading;
  LogScan scan(name, each);
  std::vector<uint8_t> chunk(1 << 16);
  uint64_t left = max_bytes.value_or(UINT64_MAX);
  while (left > 0) {
    // The smaller of the two is taken in 64 bits before the cast, so a large limit is not cut
    // short. With max_bytes 100000 the reads ask for at most 65536 bytes, then, if that came in
    // full, 34464.
    long n = fs.read(fd, std::span(chunk).first(static_cast<size_t>(std::min<uint64_t>(left, chunk.size()))));
    // A negative n is an error code and 0 the end of the file; both leave the loop by the break,
    // so fd is closed either way.
    if (n < 0) reading.failure = error_text(static_cast<int>(n));
    if (n <= 0) break;
    left -= static_cast<uint64_t>(n);
    scan.feed(std::string_view(reinterpret_cast<const char*>(chunk.data()), static_cast<size_t>(n)));
  }
  fs.close(fd);
  // After a read error is_log stays false, though each may already have been called for earlier
  // rows.
  if (!reading.failure.empty()) return reading;
  return scan.finish();
}

bool log_holds(FileSystem& fs, const std::string& path, const LogRow& row) {
  if (row[LogField::operation] != operation_text(LinkOperation::program)) return false;  // the runs a marker stands for
  bool found = false;
  read_log(fs, path, [&](const ProgramEntry& e) {
    // Time and port are compared as exact text. The scan has no early stop, so found is kept once
    // set. A log that cannot be opened gives false.
    found = found || (e.time == row[LogField::time] && e.port == row[LogField::port]);
  });
  return found;
}

}  // namespace qm
