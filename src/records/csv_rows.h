// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// CSV text as RFC 4180 writes it, read back into rows of fields: fields
// with commas, line breaks or doubled quotes quoted, lines ended by CRLF or
// by a bare LF (as an editor may leave them). The one reader of the log's
// text, for the station and for qmprog log alike.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct CsvRow {
  size_t line = 0;  // where the row begins, from 1
  std::vector<std::string> fields;
};

// Text fed in pieces of any size (a long log is never held whole), each
// row handed on as it ends, blank lines left out.
class CsvReader {
 public:
  explicit CsvReader(std::function<void(const CsvRow&)> each);
  void feed(std::string_view text);
  // The last row, with or without its line end. A quote still open then
  // swallowed everything after it: that row is not handed on, and
  // open_quote_line says where it began.
  void finish();
  std::optional<size_t> open_quote_line() const { return open_quote_line_; }

 private:
  void take(char c);
  void end_row();

  std::function<void(const CsvRow&)> each_;
  CsvRow row_{1, {std::string()}};
  size_t line_ = 1;
  size_t quote_line_ = 0;  // where the open quote began
  bool quoted_ = false;
  bool quote_pending_ = false;  // a quote inside quotes: closes, or doubles with the next
  bool cr_pending_ = false;     // a CR outside quotes: a line end with the next LF
  bool empty_ = true;           // nothing on this row yet, not even a comma or a quote
  std::optional<size_t> open_quote_line_;
};

// Every row of a whole text in turn.
void for_each_csv_row(std::string_view text, const std::function<void(const CsvRow&)>& each);
std::vector<CsvRow> csv_rows(std::string_view text);

// The fields of the first row of text; none when it has none, or when its
// quotes do not close.
std::optional<std::vector<std::string>> first_csv_row(std::string_view text);

}  // namespace qm
