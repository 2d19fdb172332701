// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// CSV text as RFC 4180 writes it, read back into rows of fields: fields
// with commas, line breaks or doubled quotes quoted, lines ended by CRLF or
// by a bare LF (as an editor may leave them).

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct CsvRow {
  size_t line = 0;  // where the row begins, from 1
  std::vector<std::string> fields;
};

// Every row in turn, blank lines left out, so that a long log is never
// held as fields all at once. A quote left open runs to the end of the
// text; the row it ends is then whatever it holds.
void for_each_csv_row(std::string_view text, const std::function<void(const CsvRow&)>& each);
std::vector<CsvRow> csv_rows(std::string_view text);

}  // namespace qm
