#include "files/atomic_save.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qm {

namespace {

constexpr int kTempAttempts = 100;

int failed() { return -errno; }

std::string directory_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

// Beside path, so the rename stays inside one file system.
std::string temp_name(const std::string& path, int attempt) {
  size_t slash = path.rfind('/');
  size_t base = slash == std::string::npos ? 0 : slash + 1;
  return path.substr(0, base) + "." + path.substr(base) + ".tmp" + std::to_string(::getpid()) + "-" +
         std::to_string(attempt);
}

// A replaced file keeps its permissions, as it would if written in place.
void keep_mode_of(const std::string& path, int fd) {
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(fd, old.st_mode & 07777);
}

// Makes the rename itself durable; the data is already safe, so a failure
// here does not undo the save.
void sync_directory(const std::string& path) {
  int fd = ::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A name that is a symbolic link is saved through it, to the file it names,
// as writing in place would; the link itself stays.
std::string through_links(const std::string& path) {
  struct stat st {};
  char target[PATH_MAX];
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::realpath(path.c_str(), target)) return target;
  return path;
}

std::string reason(int negative_errno) { return std::strerror(-negative_errno); }

}  // namespace

SaveCalls SaveCalls::posix() {
  SaveCalls calls;
  calls.may_overwrite = [](const std::string& path) {
    return ::access(path.c_str(), W_OK) == 0 || errno == ENOENT ? 0 : failed();
  };
  calls.create_new = [](const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    return fd < 0 ? failed() : fd;
  };
  calls.write_all = [](int fd, std::span<const uint8_t> bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd, bytes.data(), bytes.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return failed();
      bytes = bytes.subspan(static_cast<size_t>(n));
    }
    return 0;
  };
  calls.sync = [](int fd) { return ::fsync(fd) < 0 ? failed() : 0; };
  calls.rename = [](const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) < 0 ? failed() : 0;
  };
  return calls;
}

std::optional<std::string> save_atomically(const std::string& name, std::span<const uint8_t> bytes,
                                           const SaveCalls& calls) {
  const std::string path = through_links(name);
  if (int rc = calls.may_overwrite(path); rc < 0) return reason(rc);
  std::string temp;
  int fd = -EEXIST;
  for (int attempt = 0; attempt < kTempAttempts && fd == -EEXIST; ++attempt) {
    temp = temp_name(path, attempt);
    fd = calls.create_new(temp);
  }
  if (fd < 0) return reason(fd);

  keep_mode_of(path, fd);
  int rc = calls.write_all(fd, bytes);
  if (rc == 0) rc = calls.sync(fd);
  if (::close(fd) < 0 && rc == 0) rc = failed();
  if (rc == 0) rc = calls.rename(temp, path);
  if (rc < 0) {
    ::unlink(temp.c_str());
    return reason(rc);
  }
  sync_directory(path);
  return std::nullopt;
}

}  // namespace qm
