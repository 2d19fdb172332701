// SPDX-License-Identifier: GPL-2.0-or-later
#include "records/csv_rows.h"

#include <utility>

namespace qm {

// Splits CSV text into rows one character at a time. feed passes each character to take, which
// holds a quote or CR back in a flag until the next character shows what it meant, so text may be
// cut anywhere, even between CR and LF. finish must follow the last feed: it settles those flags
// and ends a row that has no line end.
CsvReader::CsvReader(std::function<void(const CsvRow&)> each) : each_(std::move(each)) {}

void CsvReader::end_row() {
  // The callback is given row_ itself, which is emptied right after, so it must copy what it
  // keeps.
  if (!empty_) each_(row_);
  row_.line = line_;
  row_.fields.assign(1, std::string());
  empty_ = true;
}

void CsvReader::take(char c) {
  if (quote_pending_) {
    quote_pending_ = false;
    if (c == '"') {
      row_.fields.back() += '"';
      return;
    }
    quoted_ = false;  // that quote closed the field; c is outside it
  }
  if (quoted_) {
    if (c == '"') {
      quote_pending_ = true;
      return;
    }
    if (c == '\n') ++line_;
    row_.fields.back() += c;
    return;
  }
  if (cr_pending_) {
    cr_pending_ = false;
    if (c == '\n') {
      ++line_;
      end_row();
      return;
    }
    // A CR without LF after it is data of the field, put back before c is handled.
    empty_ = false;
    row_.fields.back() += '\r';
  }
  if (c == '\r') {
    cr_pending_ = true;
    return;
  }
  if (c == '\n') {
    ++line_;
    end_row();
    return;
  }
  empty_ = false;
  if (c == '"') {
    quoted_ = true;  // a quote inside an unquoted field is taken as one too
    quote_line_ = line_;
  } else if (c == ',') {
    row_.fields.emplace_back();
  } else {
    row_.fields.back() += c;
  }
}

void CsvReader::feed(std::string_view text) {
  for (char c : text) take(c);
}

void CsvReader::finish() {
  if (quote_pending_) {
    quote_pending_ = false;
    quoted_ = false;
  }
  if (cr_pending_) {
    cr_pending_ = false;
    empty_ = false;
    row_.fields.back() += '\r';
  }
  if (quoted_) {
    open_quote_line_ = quote_line_;
    return;
  }
  end_row();
}

void for_each_csv_row(std::string_view text, const std::function<void(const CsvRow&)>& each) {
  CsvReader reader(each);
  reader.feed(text);
  reader.finish();
}

std::vector<CsvRow> csv_rows(std::string_view text) {
  std::vector<CsvRow> rows;
  for_each_csv_row(text, [&](const CsvRow& row) { rows.push_back(row); });
  return rows;
}

std::optional<std::vector<std::string>> first_csv_row(std::string_view text) {
  std::optional<std::vector<std::string>> first;
  CsvReader reader([&](const CsvRow& row) {
    if (!first) first = row.fields;
  });
  reader.feed(text);
  reader.finish();
  return first;
}

}  // namespace qm
