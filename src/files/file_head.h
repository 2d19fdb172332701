// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The first bytes of a named file, read without blocking on a pipe.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/error_text.h"
#include "platform/file_system.h"

namespace qm {

struct FileHead {
  std::vector<uint8_t> bytes;          // up to max, fewer at the file's end
  std::optional<std::string> failure;  // why it could not be opened or read on
};

FileHead read_file_head(FileSystem& fs, const std::string& name, size_t max);
// The same, refusing anything but a regular file ("not a regular file").
FileHead read_regular_file_head(FileSystem& fs, const std::string& name, size_t max);

// Opens name for reading, without blocking on a pipe; when regular_only,
// anything but a regular file is refused ("not a regular file"). -1 with
// the reason in failure when it cannot be read.
int open_to_read(FileSystem& fs, const std::string& name, bool regular_only, std::string& failure);

}  // namespace qm
