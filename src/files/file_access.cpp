/*
 * Reads go through read_file_head and writes through save_atomically with the replaceable calls,
 * on one DiskFiles shared by the callers of disk_files.
 */
#include "files/file_access.h"

#include "files/file_head.h"

namespace qm {

std::vector<uint8_t> DiskFiles::read_head(const std::string& name, size_t max) {
  return read_file_head(name, max).bytes;
}

std::optional<std::string> DiskFiles::replace(const std::string& name, std::span<const uint8_t> bytes) {
  return save_atomically(name, bytes, calls);
}

FileAccess& disk_files() {
  static DiskFiles disk;
  return disk;
}

}  // namespace qm
