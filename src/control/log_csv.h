// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The programming log's text: CSV as RFC 4180 (CRLF line ends, fields with
// commas, quotes or line breaks quoted), so that a spreadsheet opens it.

#include <string>
#include <string_view>

#include "control/log_record.h"
#include "platform/wall_clock.h"

namespace qm {

// 2024-03-05T14:07:09+01:00
std::string iso8601(const LocalTime& t);

std::string_view operation_text(LinkOperation op);  // read, verify, program
std::string_view result_text(LinkResult r);         // complete, failure, refused, empty cradle, port failed

std::string csv_field(std::string_view text);
std::string csv_header();
std::string csv_line(const LogRecord& rec);

}  // namespace qm
