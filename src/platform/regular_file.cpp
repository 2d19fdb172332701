/*
 * Opens the file once, checks the type on that same descriptor, so the name cannot come to mean
 * another file in between, and then reads until max bytes or end of file.
 */
#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qm {

RegularFileRead read_regular_file(const std::string& path, size_t max) {
  RegularFileRead r;
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    r.failure = std::strerror(errno);
    return r;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    r.failure = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    r.failure = "not a regular file";
  } else {
    r.bytes.resize(max);
    size_t got = 0;
    while (got < max) {
      ssize_t n = ::read(fd, r.bytes.data() + got, max - got);
      if (n < 0 && errno == EINTR) continue;
      // An error partway keeps the bytes already read, so bytes and failure can both be set.
      if (n < 0) r.failure = std::strerror(errno);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    r.bytes.resize(got);
  }
  ::close(fd);
  return r;
}

}  // namespace qm
