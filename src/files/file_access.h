#pragma once
// How configuration files reach the disk. The station goes through this
// interface so that tests can make the disk refuse.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "files/atomic_save.h"

namespace qm {

class FileAccess {
 public:
  virtual ~FileAccess() = default;
  // Up to max bytes from the start of the named file: fewer at its end,
  // none when it cannot be opened or read (a directory, say).
  virtual std::vector<uint8_t> read_head(const std::string& name, size_t max) = 0;
  // Replaces the named file by bytes, whole or not at all; the reason on failure.
  virtual std::optional<std::string> replace(const std::string& name, std::span<const uint8_t> bytes) = 0;
};

// Files named relative to the current directory.
class DiskFiles : public FileAccess {
 public:
  std::vector<uint8_t> read_head(const std::string& name, size_t max) override;
  std::optional<std::string> replace(const std::string& name, std::span<const uint8_t> bytes) override;

  SaveCalls calls = SaveCalls::posix();
};

// The disk the station uses outside tests.
FileAccess& disk_files();

}  // namespace qm
