// SPDX-License-Identifier: GPL-2.0-or-later
#include "production/capcode_ranges.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "registry/reservation_registry.h"

namespace qm {

namespace {

std::optional<uint32_t> capcode_of(std::string_view t) {
  uint32_t v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // The whole text must be digits: from_chars takes no leading blank or sign here, stops at the x
  // of "12x", which end shows, and reports a number beyond 32 bits through ec.
  if (t.empty() || ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return v;
}

// The carriage return goes too, for lists with CRLF line ends.
std::string_view trimmed(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t' || t.back() == '\r')) t.remove_suffix(1);
  return t;
}

}  // namespace

CapcodeRanges::CapcodeRanges() : ranges_{{kLowestCapcode1, kHighestCapcode1}} {}

std::optional<std::string> CapcodeRanges::add(std::string_view text) {
  size_t dash = text.find('-');
  auto low = capcode_of(text.substr(0, dash));
  // Without a dash the single capcode is both ends: "40000" becomes 40000-40000. "5-" and "1-2-3"
  // are refused, as what follows the first dash is no number.
  auto high = dash == std::string_view::npos ? low : capcode_of(text.substr(dash + 1));
  if (!low || !high) return "'" + std::string(text) + "' is no range: A-B or one capcode 1";
  if (*low > *high) return "'" + std::string(text) + "' runs downwards";
  if (*low < kLowestCapcode1 || *high > kHighestCapcode1)
    return "'" + std::string(text) + "' is outside " + std::to_string(kLowestCapcode1) + "-" +
           std::to_string(kHighestCapcode1);
  // The first accepted range replaces the default one; a refused text returns before this and
  // leaves the ranges as they were.
  if (!std::exchange(named_, true)) ranges_.clear();
  ranges_.push_back({*low, *high});
  std::sort(ranges_.begin(), ranges_.end(), [](const Range& a, const Range& b) { return a.low < b.low; });
  return std::nullopt;
}

std::optional<std::string> CapcodeRanges::add_file(std::string_view text, const std::string& name) {
  size_t line = 0;
  bool any = false;
  while (!text.empty()) {
    ++line;
    size_t end = text.find('\n');
    std::string_view row = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    row = trimmed(row.substr(0, row.find('#')));
    if (row.empty()) continue;
    // line counts blank and comment lines too, so it matches an editor's numbering. Ranges from
    // the lines before a bad one stay added.
    if (auto why = add(row)) return name + ":" + std::to_string(line) + ": " + *why;
    any = true;
  }
  if (!any) return name + ": no range in it";
  return std::nullopt;
}

bool CapcodeRanges::contains(uint32_t c1) const {
  return std::any_of(ranges_.begin(), ranges_.end(), [c1](const Range& r) { return c1 >= r.low && c1 <= r.high; });
}

bool CapcodeRanges::past_the_top(uint32_t c1) const {
  // With 30000-30099 and 40000, the gap at 35000 gives false and 40001 gives true. all_of would
  // hold for an empty list, but ranges_ has at least one entry from the constructor on.
  return std::all_of(ranges_.begin(), ranges_.end(), [c1](const Range& r) { return c1 > r.high; });
}

std::string CapcodeRanges::text() const {
  std::string out;
  for (const Range& r : ranges_) {
    if (!out.empty()) out += ", ";
    out += std::to_string(r.low);
    if (r.high != r.low) out += "-" + std::to_string(r.high);
  }
  return out;
}

}  // namespace qm
