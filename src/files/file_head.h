#pragma once
// The first bytes of a named file, read without blocking on a pipe.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm {

struct FileHead {
  std::vector<uint8_t> bytes;          // up to max, fewer at the file's end
  std::optional<std::string> failure;  // why it could not be opened or read on
};

FileHead read_file_head(const std::string& name, size_t max);

}  // namespace qm
