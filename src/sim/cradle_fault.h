// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The ways a simulated cradle can fail as real ones do, named as --fault
// takes them: for training, and for trying the station's messages without
// hardware. The simulated pager acts them out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

struct CradleFault {
  enum class Kind {
    none,
    empty,        // no pager: the data line floats high
    no_ack,       // a pager that does not answer its address
    stuck_low,    // the data line held low
    flaky,        // every `every`th row write does not take
    other_agent,  // the pager belongs to agent `agent`
  };
  Kind kind = Kind::none;
  int every = 0;
  uint8_t agent = 0;
};

// What --fault's help and errors list.
inline constexpr std::string_view kCradleFaultWords = "empty, no-ack, stuck-low, flaky=N, other-agent=XX";

// The fault a word names, or nothing with why in `why`.
std::optional<CradleFault> parse_cradle_fault(std::string_view word, std::string& why);

// Why word names no fault; empty when it names one.
std::string fault_word_problem(std::string_view word);

}  // namespace qm
