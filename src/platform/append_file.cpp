#include "platform/append_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qm {

namespace {

std::string reason() { return std::strerror(errno); }

}  // namespace

std::optional<std::string> DiskAppendFile::append(const std::string& path, std::string_view header,
                                                  std::string_view record) {
  // Non-blocking, so a log name that is a FIFO cannot hang the station.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) return reason();
  std::optional<std::string> failure;
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    failure = reason();
  } else if (!S_ISREG(info.st_mode)) {
    failure = "not a regular file";
  } else {
    std::string bytes = info.st_size == 0 ? std::string(header) + std::string(record) : std::string(record);
    ssize_t n;
    do n = ::write(fd, bytes.data(), bytes.size());
    while (n < 0 && errno == EINTR);
    // A second write could land after another station's record: a short
    // write is a failure, not something to finish.
    if (n < 0)
      failure = reason();
    else if (static_cast<size_t>(n) != bytes.size())
      failure = "the disk took only part of the record";
    else if (::fsync(fd) != 0)
      failure = reason();
  }
  if (::close(fd) != 0 && !failure) failure = reason();
  return failure;
}

}  // namespace qm
