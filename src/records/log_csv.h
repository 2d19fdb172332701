// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The programming log's text: CSV as RFC 4180 (CRLF line ends, fields with
// commas, quotes or line breaks quoted), so that a spreadsheet opens it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host/wall_clock.h"
#include "records/log_record.h"

namespace qm {

// 2024-03-05T14:07:09+01:00
std::string iso8601(const LocalTime& t);

std::string_view operation_text(LinkOperation op);  // read, verify, program
std::string_view result_text(LinkResult r);         // complete, failure, refused, empty cradle, port failed
std::optional<LinkOperation> operation_of_text(std::string_view text);
std::optional<LinkResult> result_of_text(std::string_view text);

// Every result a record may hold, in the order qmprog log tells them.
inline constexpr LinkResult kLoggedResults[] = {LinkResult::complete,    LinkResult::read_back_differs,
                                                LinkResult::refused,     LinkResult::interrupted,
                                                LinkResult::empty_cradle, LinkResult::port_failed};

std::string csv_field(std::string_view text);

// A record's fields in this station's columns.
using LogRow = std::vector<std::string>;

// The columns this station writes, and its header line of them.
const std::vector<std::string>& csv_columns();
std::string csv_header();
// The columns of a log whose first line (its line end cut off) is the
// header of this station or of an earlier one: a log is appended to in its
// own columns. None for any other line. The same from the header's fields.
std::optional<std::vector<std::string>> log_columns(std::string_view first_line);
std::optional<std::vector<std::string>> log_columns_of(const std::vector<std::string>& names);
bool has_batch_column(const std::vector<std::string>& columns);

LogRow csv_fields(const LogRecord& rec);
// A row as a line in the given columns, each taken by its name (empty
// where the row has none of that name).
std::string csv_line(const LogRow& row, const std::vector<std::string>& columns);
std::string csv_line(const LogRecord& rec);  // in this station's columns

}  // namespace qm
