// SPDX-License-Identifier: GPL-2.0-or-later
#include "records/csv_rows.h"

namespace qm {

void for_each_csv_row(std::string_view text, const std::function<void(const CsvRow&)>& each) {
  CsvRow row{1, {std::string()}};
  size_t line = 1;
  bool quoted = false;
  bool empty = true;  // nothing on this row yet, not even a comma or a quote
  auto end_row = [&] {
    if (!empty) each(row);
    row = CsvRow{line, {std::string()}};
    empty = true;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        row.fields.back() += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        if (c == '\n') ++line;
        row.fields.back() += c;
      }
      continue;
    }
    if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      if (c == '\r') ++i;
      ++line;
      end_row();
      continue;
    }
    empty = false;
    if (c == '"')
      quoted = true;  // a quote inside an unquoted field is taken as one too
    else if (c == ',')
      row.fields.emplace_back();
    else
      row.fields.back() += c;
  }
  end_row();  // the last line, with or without its line end
}

std::vector<CsvRow> csv_rows(std::string_view text) {
  std::vector<CsvRow> rows;
  for_each_csv_row(text, [&](const CsvRow& row) { rows.push_back(row); });
  return rows;
}

}  // namespace qm
