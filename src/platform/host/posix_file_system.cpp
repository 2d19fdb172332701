// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "platform/host/exit_guard.h"

namespace qm {

namespace {

constexpr int kMaxLinkHops = 40;  // the kernel's own limit

int failed() { return -errno; }
int result(int rc) { return rc < 0 ? failed() : 0; }

FileInfo info_of(const struct stat& st) {
  FileInfo info;
  info.regular = S_ISREG(st.st_mode);
  info.directory = S_ISDIR(st.st_mode);
  info.device = st.st_dev;
  info.inode = st.st_ino;
  info.mode = st.st_mode & 07777;
  info.links = st.st_nlink;
  info.owner = st.st_uid;
  info.group = st.st_gid;
  info.size = static_cast<uint64_t>(st.st_size);
  return info;
}

uint32_t current_umask() {
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// ".NAME." before the six characters of a temporary name.
std::string temp_prefix(const std::string& beside) {
  size_t slash = beside.rfind('/');
  size_t base = slash == std::string::npos ? 0 : slash + 1;
  return beside.substr(0, base) + "." + beside.substr(base) + ".";
}

// The six characters of a temporary name, ours and mkostemp's alike.
constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string unguessable_suffix() {
  unsigned char bytes[6] = {};
  if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    static unsigned long counter = 0;  // names are tried until one is free
    unsigned long v = static_cast<unsigned long>(::getpid()) * 7919 + ++counter;
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(v >>= 3);
  }
  std::string out;
  for (unsigned char b : bytes) out += kChars[b % (sizeof kChars - 1)];
  return out;
}

// Gives a file opened with O_TMPFILE the name; -EEXIST when it is taken.
int link_anonymous(int fd, const std::string& name) {
  char self[32];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  return result(::linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW));
}

}  // namespace

PosixFileSystem::PosixFileSystem(bool anonymous_temps)
    : new_file_mode_(0666 & ~current_umask()), anonymous_temps_(anonymous_temps) {}

PosixFileSystem::~PosixFileSystem() {
  for (Temp& t : temps_) {
    if (t.anonymous_fd < 0) ::unlink(t.path.c_str());
    if (t.guard_id >= 0) ExitGuard::instance().remove(t.guard_id);
  }
}

int PosixFileSystem::open(const std::string& path, OpenFor how) {
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  switch (how) {
    case OpenFor::reading: flags |= O_RDONLY; break;
    case OpenFor::rewriting: flags |= O_WRONLY; break;
    case OpenFor::updating: flags |= O_RDWR; break;
    case OpenFor::appending: flags |= O_WRONLY | O_APPEND | O_CREAT; break;
    case OpenFor::logging: flags |= O_RDWR | O_APPEND | O_CREAT; break;
  }
  int fd = ::open(path.c_str(), flags, 0666);
  return fd < 0 ? failed() : fd;
}

namespace {

// A save killed between naming its temporary file and the rename leaves
// that name behind, a whole copy of what it saved: the next one of the same
// file takes such names away. One younger than a minute may be another
// station's save under way, and stays.
void remove_stale_temps(const std::string& beside) {
  constexpr time_t kStaleSeconds = 60;
  const std::string prefix = temp_prefix(beside);
  const size_t slash = prefix.rfind('/');
  const std::string lead = prefix.substr(slash == std::string::npos ? 0 : slash + 1);
  DIR* dir = ::opendir(folder_of(beside).c_str());
  if (!dir) return;
  const time_t now = ::time(nullptr);
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name(e->d_name);
    if (name.size() != lead.size() + 6 || !name.starts_with(lead)) continue;
    if (name.substr(lead.size()).find_first_not_of(std::string_view(kChars)) != std::string_view::npos) continue;
    struct stat st {};
    if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) continue;
    if (now - st.st_mtime < kStaleSeconds) continue;
    ::unlinkat(::dirfd(dir), e->d_name, 0);
  }
  ::closedir(dir);
}

}  // namespace

int PosixFileSystem::create_temp(const std::string& beside, std::string& temp_path) {
  remove_stale_temps(beside);
  // A signal between the file's making and its cleanup's arming would leave
  // the file behind.
  EndingSignalsHeld held;
  // Without a name until it is complete, so that not even SIGKILL leaves one.
  if (anonymous_temps_ && ::access("/proc/self/fd", X_OK) == 0) {
    // The name it will get must be one the folder can hold, as a named
    // one's would.
    const std::string prefix = temp_prefix(beside);
    const size_t slash = prefix.rfind('/');
    const size_t name_length = prefix.size() - (slash == std::string::npos ? 0 : slash + 1) + 6;
    const long name_max = ::pathconf(folder_of(beside).c_str(), _PC_NAME_MAX);
    if (name_max > 0 && name_length > static_cast<size_t>(name_max)) return -ENAMETOOLONG;
    int fd = ::open(folder_of(beside).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
      temp_path = temp_prefix(beside) + unguessable_suffix();
      temps_.push_back(Temp{temp_path, -1, fd});
      return fd;
    }
    // Not on this file system: a named one, as before.
  }
  std::string name = temp_prefix(beside) + "XXXXXX";
  int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return failed();
  // The in-signal form only unlinks a name fixed now: async-signal-safe.
  auto unlink_it = [name] { ::unlink(name.c_str()); };
  temps_.push_back(Temp{name, ExitGuard::instance().add(unlink_it, unlink_it), -1});
  temp_path = name;
  return fd;
}

int PosixFileSystem::close(int fd) { return result(::close(fd)); }

int PosixFileSystem::stat(const std::string& path, FileInfo& info) {
  struct stat st {};
  if (::stat(path.c_str(), &st) < 0) return failed();
  info = info_of(st);
  return 0;
}

int PosixFileSystem::fstat(int fd, FileInfo& info) {
  struct stat st {};
  if (::fstat(fd, &st) < 0) return failed();
  info = info_of(st);
  return 0;
}

bool PosixFileSystem::may_write(const std::string& path) {
  return ::access(path.c_str(), W_OK) == 0 || errno == ENOENT;
}

uint32_t PosixFileSystem::user() { return ::geteuid(); }

long PosixFileSystem::read(int fd, std::span<uint8_t> into) {
  for (;;) {
    ssize_t n = ::read(fd, into.data(), into.size());
    if (n < 0 && errno == EINTR) continue;
    return n < 0 ? failed() : n;
  }
}

long PosixFileSystem::read_at(int fd, uint64_t offset, std::span<uint8_t> into) {
  size_t got = 0;
  while (got < into.size()) {
    ssize_t n = ::pread(fd, into.data() + got, into.size() - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed();
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  return static_cast<long>(got);
}

int PosixFileSystem::write_all(int fd, std::span<const uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return failed();
    bytes = bytes.subspan(static_cast<size_t>(n));
  }
  return 0;
}

int PosixFileSystem::append(int fd, std::span<const uint8_t> record) {
  // After a short write the next one says why (a full disk: ENOSPC).
  if (int rc = write_all(fd, record); rc < 0) return rc;
  return result(::fsync(fd));
}

int PosixFileSystem::truncate(int fd, uint64_t size) { return result(::ftruncate(fd, static_cast<off_t>(size))); }
int PosixFileSystem::sync(int fd) { return result(::fsync(fd)); }
int PosixFileSystem::set_owner(int fd, uint32_t owner, uint32_t group) { return result(::fchown(fd, owner, group)); }
int PosixFileSystem::set_mode(int fd, uint32_t mode) { return result(::fchmod(fd, mode)); }
int PosixFileSystem::lock(int fd) { return result(::flock(fd, LOCK_EX | LOCK_NB)); }

int PosixFileSystem::lock_wait(int fd) {
  int rc;
  do rc = ::flock(fd, LOCK_EX);
  while (rc < 0 && errno == EINTR);
  return result(rc);
}

int PosixFileSystem::rename(const std::string& from, const std::string& to) {
  if (Temp* t = find_temp(from); t && t->anonymous_fd >= 0) {
    // A name of its own first (a link cannot replace), then over to; the
    // name is armed for removal until the rename has taken it.
    EndingSignalsHeld held;
    int rc = -EEXIST;
    std::string named;
    for (int tries = 0; rc == -EEXIST && tries < 100; ++tries) {
      named = temp_prefix(from) + unguessable_suffix();
      rc = link_anonymous(t->anonymous_fd, named);
    }
    if (rc < 0) return rc;
    auto unlink_it = [named] { ::unlink(named.c_str()); };
    const int id = ExitGuard::instance().add(unlink_it, unlink_it);
    rc = result(::rename(named.c_str(), to.c_str()));
    if (rc < 0) ::unlink(named.c_str());
    ExitGuard::instance().remove(id);
    if (rc == 0) forget_temp(from);
    return rc;
  }
  int rc = result(::rename(from.c_str(), to.c_str()));
  if (rc == 0) forget_temp(from);
  return rc;
}

int PosixFileSystem::rename_new(const std::string& from, const std::string& to) {
  if (Temp* t = find_temp(from); t && t->anonymous_fd >= 0) {
    // The whole file appears under its name at once, or not at all.
    int rc = link_anonymous(t->anonymous_fd, to);
    if (rc == 0) forget_temp(from);
    return rc;
  }
  if (::link(from.c_str(), to.c_str()) < 0) return failed();
  ::unlink(from.c_str());
  forget_temp(from);
  return 0;
}

int PosixFileSystem::remove(const std::string& path) {
  if (Temp* t = find_temp(path); t && t->anonymous_fd >= 0) {
    forget_temp(path);  // nameless: it goes with its last descriptor
    return 0;
  }
  int rc = result(::unlink(path.c_str()));
  forget_temp(path);
  return rc;
}

int PosixFileSystem::sync_folder_of(const std::string& path) {
  int fd = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return failed();
  int rc = result(::fsync(fd));
  ::close(fd);
  return rc;
}

int PosixFileSystem::list_folder(const std::string& folder, std::vector<std::string>& names) {
  names.clear();
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return failed();
  errno = 0;
  while (const struct dirent* e = ::readdir(dir)) {
    std::string_view name = e->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  int rc = errno ? failed() : 0;
  ::closedir(dir);
  return rc;
}

std::string PosixFileSystem::resolve(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char target[PATH_MAX];
  if (::realpath(path.c_str(), target)) return target;
  // A link to a name not made yet: follow it link by link, so that writing
  // makes the file it names, as an open for writing would.
  std::string at = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    ssize_t n = ::readlink(at.c_str(), target, sizeof target);
    if (n < 0 || static_cast<size_t>(n) >= sizeof target) return path;
    std::string next(target, static_cast<size_t>(n));
    at = next.front() == '/' ? next : folder_of(at) + "/" + next;
  }
  return path;  // a loop of links
}

std::string PosixFileSystem::absolute(const std::string& path) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec).lexically_normal();
  if (ec) return path;
  std::string s = p.string();
  if (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

PosixFileSystem::Temp* PosixFileSystem::find_temp(const std::string& path) {
  for (Temp& t : temps_)
    if (t.path == path) return &t;
  return nullptr;
}

void PosixFileSystem::forget_temp(const std::string& path) {
  for (auto it = temps_.begin(); it != temps_.end(); ++it) {
    if (it->path != path) continue;
    if (it->guard_id >= 0) ExitGuard::instance().remove(it->guard_id);
    temps_.erase(it);
    return;
  }
}

}  // namespace qm
