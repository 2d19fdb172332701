#include "files/file_access.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace qm {

std::vector<uint8_t> DiskFiles::read_head(const std::string& name, size_t max) {
  // Non-blocking, so a name that is a pipe cannot hang the station.
  int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {};
  std::vector<uint8_t> head(max);
  size_t got = 0;
  while (got < max) {
    ssize_t n = ::read(fd, head.data() + got, max - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // end of file, or an error: what came so far stands
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  head.resize(got);
  return head;
}

std::optional<std::string> DiskFiles::replace(const std::string& name, std::span<const uint8_t> bytes) {
  return save_atomically(name, bytes, calls);
}

FileAccess& disk_files() {
  static DiskFiles disk;
  return disk;
}

}  // namespace qm
