// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Appending whole records to a file that other stations may append to at
// the same time: a log that is only ever added to.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace qm {

// The records to add, as text in the columns a file's first line names
// (its line end cut off); none when the file is not one of these records.
using RecordsFor = std::function<std::optional<std::vector<std::string>>(std::string_view first_line)>;

struct Appended {
  size_t records = 0;                  // added, from the first
  std::optional<std::string> failure;  // why the next one was not
};

class AppendFile {
 public:
  virtual ~AppendFile() = default;
  // Adds the records, in order, each whole or not at all, at the end of the
  // file at path, creating it when missing; a file that is new or empty
  // gets header first (and the records for it). Stops at the first record
  // that cannot be written.
  virtual Appended append(const std::string& path, std::string_view header, const RecordsFor& records) = 0;

  // One record, to a file of that header only. Nothing on success, else why.
  std::optional<std::string> append_one(const std::string& path, std::string_view header, std::string_view record);
};

// Through the file system, under the file's lock (so that two stations
// starting a new file write one header, and never interleave), each record
// synced; one that fails is cut back off. Only regular files are written.
class RecordFile : public AppendFile {
 public:
  // kind names the file in the failure for another file ("not a <kind>").
  explicit RecordFile(FileSystem& fs, std::string kind = "file of these records") : fs_(fs), kind_(std::move(kind)) {}
  Appended append(const std::string& path, std::string_view header, const RecordsFor& records) override;

 private:
  Appended append_locked(int fd, std::string_view header, const RecordsFor& records);

  FileSystem& fs_;
  std::string kind_;
};

// The first line of text, without its line end; none when the text holds
// no line end.
std::optional<std::string_view> first_line_of(std::string_view text);

}  // namespace qm
