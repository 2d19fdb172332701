// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The programming runs a programming log holds, read by column name from
// its header line, so that logs written before the batch column are read
// as well as those after it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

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
  std::string result;  // complete, failure, refused, interrupted, empty cradle, port failed
  std::string port;
  std::string batch;  // empty in a log without the column
  std::optional<LoggedCapcodeValue> capcode1;  // none when the record holds none
  std::optional<LoggedCapcodeValue> capcode2;
};

struct LogFile {
  std::vector<ProgramEntry> runs;
  std::vector<std::string> warnings;  // rows left out, each "line N: why"
};

// Why a file is not a log (missing, unreadable, not a regular file, not
// beginning with the log's header line), or what it holds. An empty file is
// a log with no records yet, as the station takes it.
struct LogReading {
  std::optional<LogFile> log;
  std::string failure;
};

LogReading read_log(FileSystem& fs, const std::string& name);
// The same from the file's text.
LogReading parse_log(const std::string& name, std::string_view text);

}  // namespace qm
