// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the programming log keeps of one read, verify or programming run.
// Never the pager password, never the agent password beyond its agent code.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "station/link_observer.h"

namespace qm {

struct LoggedCapcode {
  uint32_t value;
  bool enabled;
  bool operator==(const LoggedCapcode&) const = default;
};

struct LogRecord {
  std::string time;  // ISO 8601, local with its UTC offset
  LinkOperation operation = LinkOperation::read;
  LinkResult result = LinkResult::complete;
  std::string port;  // the device, or sim:FILE
  uint8_t agent = 0;                      // logged in
  std::optional<uint8_t> pager_agent;     // as read back; none when nothing was read
  std::optional<std::array<LoggedCapcode, 6>> capcodes;  // as programmed or read
  std::optional<uint32_t> next_capcode1;  // stepped to for the next pager
  std::optional<uint32_t> next_capcode2;
  std::string batch;  // the run's label, when it has one
};

// The record of an operation that has just ended on st; time and port are
// the caller's to fill in.
LogRecord record_of(const Station& st, LinkOperation op, LinkResult result);

}  // namespace qm
