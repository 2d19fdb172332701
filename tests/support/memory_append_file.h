// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Log files in memory: what was appended to each, or a refusal on demand.

#include <map>
#include <optional>
#include <string>

#include "files/record_file.h"

namespace qm::test {

class MemoryAppendFile : public AppendFile {
 public:
  Appended append(const std::string& path, std::string_view header, const RecordsFor& records) override {
    if (refusal) return {0, refusal};
    std::string& text = files[path];
    if (text.empty()) text += header;
    auto first = first_line_of(text);
    auto lines = first ? records(*first) : std::nullopt;
    if (!lines) return {0, "not ours"};
    for (const std::string& line : *lines) text += line;
    ++appends;
    return {lines->size(), std::nullopt};
  }

  std::map<std::string, std::string> files;
  std::optional<std::string> refusal;
  int appends = 0;
};

}  // namespace qm::test
