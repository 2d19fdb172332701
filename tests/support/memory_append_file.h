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
  std::optional<std::string> append(const std::string& path, std::string_view header,
                                    std::string_view record) override {
    if (refusal) return refusal;
    std::string& text = files[path];
    if (text.empty()) text += header;
    text += record;
    ++appends;
    return std::nullopt;
  }

  std::map<std::string, std::string> files;
  std::optional<std::string> refusal;
  int appends = 0;
};

}  // namespace qm::test
