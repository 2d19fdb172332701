// SPDX-License-Identifier: GPL-2.0-or-later
#include "records/log_entries.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>

#include "files/file_head.h"
#include "records/csv_rows.h"
#include "records/log_csv.h"

namespace qm {

namespace {

constexpr std::string_view kBatch = "batch";

constexpr std::array<std::string_view, 3> kOperations{"read", "verify", "program"};
constexpr std::array<std::string_view, 6> kResults{"complete",     "failure",    "refused",
                                                   "interrupted", "empty cradle", "port failed"};

template <size_t N>
bool one_of(const std::array<std::string_view, N>& words, const std::string& w) {
  return std::find(words.begin(), words.end(), w) != words.end();
}

// The columns of a log before the batch column came; the station's own
// header with or without it is a log's first line.
std::vector<std::string> columns_before_batch() {
  std::vector<std::string> names = csv_rows(csv_header()).at(0).fields;
  if (!names.empty() && names.back() == kBatch) names.pop_back();
  return names;
}

bool is_log_header(const std::vector<std::string>& fields) {
  static const std::vector<std::string> old_columns = columns_before_batch();
  if (fields == old_columns) return true;
  return fields.size() == old_columns.size() + 1 && fields.back() == kBatch &&
         std::equal(old_columns.begin(), old_columns.end(), fields.begin());
}

std::optional<uint32_t> number(const std::string& text) {
  uint32_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

struct Columns {
  std::map<std::string, size_t, std::less<>> at;
  const std::string& of(const CsvRow& row, std::string_view name) const {
    static const std::string none;
    auto it = at.find(name);
    return it == at.end() ? none : row.fields[it->second];
  }
};

// A capcode's value and enable, none when the record leaves them empty;
// why not when they are something else.
std::optional<std::string> capcode_of(const Columns& cols, const CsvRow& row, int n,
                                      std::optional<LoggedCapcodeValue>& out) {
  std::string name = "capcode" + std::to_string(n);
  const std::string& text = cols.of(row, name);
  if (text.empty()) return std::nullopt;
  auto v = number(text);
  if (!v) return name + " is not a number: " + text;
  out = LoggedCapcodeValue{*v, cols.of(row, "enable" + std::to_string(n)) == "ON"};
  return std::nullopt;
}

// The record in a row of the log whose header gave cols, or why it is left out.
std::optional<std::string> take_row(const std::string& name, const Columns& cols, size_t width,
                                    const CsvRow& row, LogFile& log) {
  if (row.fields.size() != width)
    return std::to_string(row.fields.size()) + " fields, not " + std::to_string(width);
  const std::string& op = cols.of(row, "operation");
  const std::string& result = cols.of(row, "result");
  if (!one_of(kOperations, op)) return "unknown operation '" + op + "'";
  if (!one_of(kResults, result)) return "unknown result '" + result + "'";
  if (op != "program") return std::nullopt;
  ProgramEntry e{name, row.line, cols.of(row, "time"), result, cols.of(row, "port"), cols.of(row, kBatch), {}, {}};
  auto why = capcode_of(cols, row, 1, e.capcode1);
  if (!why) why = capcode_of(cols, row, 2, e.capcode2);
  if (!why && result == "complete" && !(e.capcode1 && e.capcode2)) why = "a complete programming without capcodes";
  if (!why) log.runs.push_back(std::move(e));
  return why;
}

}  // namespace

LogReading parse_log(const std::string& name, std::string_view text) {
  LogReading reading;
  if (text.empty()) {
    reading.log.emplace();
    return reading;
  }
  LogFile log;
  Columns cols;
  size_t width = 0;
  bool headed = false;
  for_each_csv_row(text, [&](const CsvRow& row) {
    if (!reading.failure.empty()) return;
    if (!headed) {
      headed = true;
      if (row.line != 1 || !is_log_header(row.fields)) {
        reading.failure = "not a programming log: its first line is not the log's header";
        return;
      }
      for (size_t i = 0; i < row.fields.size(); ++i) cols.at[row.fields[i]] = i;
      width = row.fields.size();
      return;
    }
    if (auto why = take_row(name, cols, width, row, log))
      log.warnings.push_back("line " + std::to_string(row.line) + ": " + *why + "; left out");
  });
  if (!headed) reading.failure = "not a programming log: its first line is not the log's header";
  if (reading.failure.empty()) reading.log = std::move(log);
  return reading;
}

LogReading read_log(FileSystem& fs, const std::string& name) {
  LogReading reading;
  int fd = open_to_read(fs, name, true, reading.failure);
  if (fd < 0) return reading;
  std::string text;
  std::vector<uint8_t> chunk(1 << 16);
  while (reading.failure.empty()) {
    long n = fs.read(fd, chunk);
    if (n < 0) reading.failure = reason(static_cast<int>(n));
    if (n <= 0) break;
    text.append(reinterpret_cast<const char*>(chunk.data()), static_cast<size_t>(n));
  }
  fs.close(fd);
  if (!reading.failure.empty()) return reading;
  return parse_log(name, text);
}

}  // namespace qm
