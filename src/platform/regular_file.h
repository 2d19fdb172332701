#pragma once
// Reading a small file that must be a regular one: opened without blocking,
// so that a name given for a FIFO or a device cannot hang the reader.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm {

struct RegularFileRead {
  std::vector<uint8_t> bytes;          // up to max, fewer at the file's end
  std::optional<std::string> failure;  // why it could not be read ("not a regular file", ...)
};

RegularFileRead read_regular_file(const std::string& path, size_t max);

}  // namespace qm
