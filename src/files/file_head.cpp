#include "files/file_head.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qm {

FileHead read_file_head(const std::string& name, size_t max) {
  FileHead head;
  // Non-blocking, so a name that is a pipe cannot hang the station.
  int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    head.failure = std::strerror(errno);
    return head;
  }
  head.bytes.resize(max);
  size_t got = 0;
  while (got < max) {
    ssize_t n = ::read(fd, head.bytes.data() + got, max - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) head.failure = std::strerror(errno);
    if (n <= 0) break;  // end of file, or an error: what came so far stands
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  head.bytes.resize(got);
  return head;
}

}  // namespace qm
