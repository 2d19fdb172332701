// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The programming log's text: CSV as RFC 4180 (CRLF line ends, fields with
// commas, quotes or line breaks quoted), so that a spreadsheet opens it.
// Its columns are one table, kLogColumns: the writer, the header check and
// every reader take a column by its field, never by its place.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/wall_clock.h"
#include "records/log_record.h"

namespace qm {

// 2024-03-05T14:07:09+01:00, or 2024-03-05T14:07:09.127+01:00 where the
// time has its milliseconds.
std::string iso8601(const LocalTime& t);

// Whether log time a is before b, both read as instants (with or without
// milliseconds, in any UTC offset); nothing when one is not a time as
// iso8601 writes it.
std::optional<bool> earlier_time(std::string_view a, std::string_view b);

// The words a record holds for its operation and its result, each once.
struct OperationWord {
  LinkOperation operation;
  std::string_view word;
};
inline constexpr OperationWord kOperationWords[] = {
    {LinkOperation::read, "read"}, {LinkOperation::verify, "verify"}, {LinkOperation::program, "program"}};

struct ResultWord {
  LinkResult result;
  std::string_view word;
};
// Every result a record may hold, in the order qmprog log tells them.
inline constexpr ResultWord kResultWords[] = {
    {LinkResult::complete, "complete"},     {LinkResult::read_back_differs, "failure"},
    {LinkResult::refused, "refused"},       {LinkResult::interrupted, "interrupted"},
    {LinkResult::empty_cradle, "empty cradle"}, {LinkResult::port_failed, "port failed"}};

std::string_view operation_text(LinkOperation op);
std::string_view result_text(LinkResult r);
std::optional<LinkOperation> operation_of_text(std::string_view text);
std::optional<LinkResult> result_of_text(std::string_view text);

std::string csv_field(std::string_view text);

// How the columns' values are written and read back: a capcode's enable,
// and a number (a capcode), none when the field is empty or not a number.
std::string_view enable_text(bool on);
bool enabled_of_text(std::string_view text);
std::optional<uint32_t> number_of_text(std::string_view text);

// The log's fields, in the order this station writes them.
enum class LogField : uint8_t {
  time, operation, result, port, agent_code, pager_agent_code,
  capcode1, enable1, capcode2, enable2, capcode3, enable3,
  capcode4, enable4, capcode5, enable5, capcode6, enable6,
  next_capcode1, next_capcode2, batch
};
inline constexpr size_t kLogFields = static_cast<size_t>(LogField::batch) + 1;

// Capcode n (1 to 6) and its enable.
constexpr LogField capcode_field(int n) { return static_cast<LogField>(static_cast<int>(LogField::capcode1) + 2 * (n - 1)); }
constexpr LogField enable_field(int n) { return static_cast<LogField>(static_cast<int>(capcode_field(n)) + 1); }

// A column: its name in the header, how a record is written into it, and
// whether the first logs have it (they lacked batch), so that their rows
// are still read and appended to in their own columns.
struct LogColumn {
  LogField field;
  std::string_view name;
  std::string (*write)(const LogRecord& rec);
  bool in_first_logs = true;
};
extern const std::array<LogColumn, kLogFields> kLogColumns;

const LogColumn& log_column(LogField f);

// A record's fields, each under its column.
class LogRow {
 public:
  std::string& operator[](LogField f) { return fields_[static_cast<size_t>(f)]; }
  const std::string& operator[](LogField f) const { return fields_[static_cast<size_t>(f)]; }
  bool operator==(const LogRow&) const = default;

 private:
  std::array<std::string, kLogFields> fields_;
};

LogRow log_row(const LogRecord& rec);

// A log's columns in the order its header names them.
using LogColumns = std::vector<LogField>;

// This station's columns, and its header line of them.
const LogColumns& station_columns();
std::string csv_header();
// The columns of a log whose first line (its line end cut off) is the
// header of this station or of an earlier one: a log is appended to in its
// own columns. None for any other line. The same from the header's fields.
std::optional<LogColumns> log_columns(std::string_view first_line);
std::optional<LogColumns> log_columns_of(const std::vector<std::string>& names);
bool has_batch_column(const LogColumns& columns);

// The fields of a line in a log of those columns under their own columns;
// none when the line has another number of fields.
std::optional<LogRow> log_row_of(const LogColumns& columns, const std::vector<std::string>& fields);

// A row as a line in the given columns.
std::string csv_line(const LogRow& row, const LogColumns& columns);
std::string csv_line(const LogRecord& rec);  // in this station's columns

}  // namespace qm
