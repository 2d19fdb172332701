// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The capcodes 1 a dealer may give: the carrier's allocation (--range,
// --ranges), or every capcode 1 a pager takes where none is named. A
// capcode 1 outside is never written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

class CapcodeRanges {
 public:
  struct Range {
    uint32_t low = 0, high = 0;
  };
  // 8..2097151.
  CapcodeRanges();

  // "A-B" or one capcode; why not, else nothing.
  std::optional<std::string> add(std::string_view text);
  // A carrier's list: one range or capcode a line, blank lines and # comments
  // allowed; a bad line is refused by its number (name:LINE).
  std::optional<std::string> add_file(std::string_view text, const std::string& name);

  bool contains(uint32_t c1) const;
  // Above every range: the allocation is used up, not refused.
  bool past_the_top(uint32_t c1) const;
  // "30000-30099, 40000" for messages.
  std::string text() const;

 private:
  std::vector<Range> ranges_;
  bool named_ = false;  // the default until one is added
};

}  // namespace qm
