// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Appending whole records to a file that other stations may append to at
// the same time: a log that is only ever added to.

#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace qm {

class AppendFile {
 public:
  virtual ~AppendFile() = default;
  // Adds record at the end of the file at path, creating it when missing;
  // a file that is new or empty gets header first. Nothing on success,
  // else why it failed.
  virtual std::optional<std::string> append(const std::string& path, std::string_view header,
                                            std::string_view record) = 0;
};

// Through the file system: one append per record, so that two writers never
// interleave within a record, then synced. Only regular files are written.
class RecordFile : public AppendFile {
 public:
  explicit RecordFile(FileSystem& fs) : fs_(fs) {}
  std::optional<std::string> append(const std::string& path, std::string_view header,
                                    std::string_view record) override;

 private:
  FileSystem& fs_;
};

}  // namespace qm
