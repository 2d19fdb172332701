// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/cradle_fault.h"

#include <charconv>

namespace qm {

namespace {

// Turns one fault word into a CradleFault, by exact match or by prefix with a strictly checked
// value after it. fault_word_problem runs the same parse and keeps only the reason, so the two
// cannot disagree about which words are valid.
constexpr int kMostRowWrites = 1'000'000;  // beyond any run; keeps N a plain int

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

}  // namespace

std::optional<CradleFault> parse_cradle_fault(std::string_view word, std::string& why) {
  using Kind = CradleFault::Kind;
  const std::string quoted = "'" + std::string(word) + "'";
  CradleFault f;
  if (word == "empty") {
    f.kind = Kind::empty;
  } else if (word == "no-ack") {
    f.kind = Kind::no_ack;
  } else if (word == "stuck-low") {
    f.kind = Kind::stuck_low;
  } else if (word.starts_with("flaky=")) {
    std::string_view n = word.substr(6);
    int every = 0;
    auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), every);
    // from_chars stops at the first character that is no digit, so the test on end refuses
    // flaky=5x, and ec reports a number too large for int. A minus sign does parse: flaky=-3 is
    // refused only by the lower bound.
    if (n.empty() || ec != std::errc() || end != n.data() + n.size() || every < 1 || every > kMostRowWrites) {
      why = "fault " + quoted + ": N must be a whole number from 1 to " + std::to_string(kMostRowWrites);
      return std::nullopt;
    }
    f.kind = Kind::flaky;
    f.every = every;
  } else if (word.starts_with("other-agent=")) {
    std::string_view xx = word.substr(12);
    if (xx.size() != 2 || !is_hex_digit(xx[0]) || !is_hex_digit(xx[1])) {
      why = "fault " + quoted + ": XX must be two hexadecimal digits";
      return std::nullopt;
    }
    unsigned agent = 0;
    // Both characters are known to be hex digits here, so the conversion cannot fail and the value
    // fits a byte: other-agent=1F gives 31.
    std::from_chars(xx.data(), xx.data() + 2, agent, 16);
    f.kind = Kind::other_agent;
    f.agent = static_cast<uint8_t>(agent);
  } else {
    why = "unknown fault " + quoted + " (the faults: " + std::string(kCradleFaultWords) + ")";
    return std::nullopt;
  }
  return f;
}

std::string fault_word_problem(std::string_view word) {
  std::string why;
  return parse_cradle_fault(word, why) ? std::string() : why;
}

}  // namespace qm
