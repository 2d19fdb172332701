#pragma once
// Replacing a file so that it is either the old one or the whole new one:
// a temporary file beside it, written and synced, then renamed over it.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace qm {

// The system calls a save makes, each giving a negative errno on failure.
// Tests swap one to make a save fail where the disk would not.
struct SaveCalls {
  // 0 when a file at path may be written over (or there is none): a
  // read-only file is refused, as writing it in place would be.
  std::function<int(const std::string& path)> may_overwrite;
  std::function<int(const std::string& path)> create_new;  // an fd; fails if path exists
  std::function<int(int fd, std::span<const uint8_t> bytes)> write_all;
  std::function<int(int fd)> sync;
  std::function<int(const std::string& from, const std::string& to)> rename;

  static SaveCalls posix();
};

// Nothing on success, else why it failed ("Permission denied"...). On
// failure the file at path is as it was and no temporary file remains.
std::optional<std::string> save_atomically(const std::string& path, std::span<const uint8_t> bytes,
                                           const SaveCalls& calls = SaveCalls::posix());

}  // namespace qm
