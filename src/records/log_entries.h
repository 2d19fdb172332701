// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The programming runs a programming log holds, read by column name from
// its header line, so that logs written before the batch column are read
// as well as those after it. Read in pieces, each run handed on as it is
// read, so that a log of any length is never held whole.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"
#include "records/log_csv.h"

namespace qm {

struct LoggedCapcodeValue {
  uint32_t value = 0;
  bool enabled = false;
};

// One programming run (operation program).
struct ProgramEntry {
  std::string file;
  size_t line = 0;
  std::string time;
  LinkResult result = LinkResult::complete;
  std::string port;
  std::string batch;  // empty in a log without the column
  std::optional<LoggedCapcodeValue> capcode1;  // none when the record holds none
  std::optional<LoggedCapcodeValue> capcode2;
  std::optional<uint32_t> next_capcode1;  // stepped to, where that increase was on
  std::optional<uint32_t> next_capcode2;
};

// Whether a file is a log (failure says why not: missing, unreadable, not
// a regular file, not beginning with the log's header line; or why its
// rows stop being readable, with the rows before that handed on), and the
// rows left out. An empty file is a log with no records yet, as the station
// takes it.
struct LogReading {
  bool is_log = false;
  std::vector<std::string> warnings;  // rows left out, each "line N: why"
  std::string failure;
};

using EachRun = std::function<void(const ProgramEntry&)>;

// Reads at most max_bytes of the file (the whole when none).
LogReading read_log(FileSystem& fs, const std::string& name, const EachRun& each,
                    std::optional<uint64_t> max_bytes = std::nullopt);
// The same from the file's text.
LogReading parse_log(const std::string& name, std::string_view text, const EachRun& each);

// Whether the log at path holds a record of that row's time, operation and port.
bool log_holds(FileSystem& fs, const std::string& path, const LogRow& row);

}  // namespace qm
