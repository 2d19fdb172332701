// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/test_files.h"

#include <algorithm>

namespace qm::test {

// Passes file-system calls on to a real PosixFileSystem after asking the test's fail hook by the
// call's name. A negative answer is returned at once and the real call is not made. Otherwise path
// arguments are placed inside the test's folder first, while calls on a descriptor go through as
// they are. append departs from this pattern: when made to fail it can still leave part of its
// record in the file.
std::string TestFiles::in(const std::string& path) const {
  if (folder_.empty() || path.empty() || path[0] == '/') return path;
  return folder_ + "/" + path;
}

// Returns from the method it stands in, so it has to come before the real call. Zero or a positive
// answer lets the call go on.
#define QM_FAIL_IF_ASKED(call)             \
  if (int rc = check(call); rc < 0) return rc

int TestFiles::open(const std::string& path, OpenFor how) {
  QM_FAIL_IF_ASKED("open");
  return real_.open(in(path), how);
}

int TestFiles::create_temp(const std::string& beside, std::string& temp_path) {
  QM_FAIL_IF_ASKED("create_temp");
  return real_.create_temp(in(beside), temp_path);
}

int TestFiles::stat(const std::string& path, FileInfo& info) {
  QM_FAIL_IF_ASKED("stat");
  return real_.stat(in(path), info);
}

int TestFiles::fstat(int fd, FileInfo& info) {
  QM_FAIL_IF_ASKED("fstat");
  return real_.fstat(fd, info);
}

long TestFiles::read(int fd, std::span<uint8_t> into) {
  QM_FAIL_IF_ASKED("read");
  return real_.read(fd, into);
}

long TestFiles::read_at(int fd, uint64_t offset, std::span<uint8_t> into) {
  QM_FAIL_IF_ASKED("read_at");
  return real_.read_at(fd, offset, into);
}

int TestFiles::write_all(int fd, std::span<const uint8_t> bytes) {
  QM_FAIL_IF_ASKED("write_all");
  return real_.write_all(fd, bytes);
}

int TestFiles::append(int fd, std::span<const uint8_t> record) {
  if (int rc = check("append"); rc < 0) {
    // Goes straight to real_, so the hook is not asked a second time for "write_all". The min
    // keeps first() within the record: with 100 asked for and a 12-byte record, 12 bytes are
    // written.
    real_.write_all(fd, record.first(std::min(written_before_failure, record.size())));
    return rc;
  }
  return real_.append(fd, record);
}

int TestFiles::truncate(int fd, uint64_t size) {
  QM_FAIL_IF_ASKED("truncate");
  return real_.truncate(fd, size);
}

int TestFiles::sync(int fd) {
  QM_FAIL_IF_ASKED("sync");
  return real_.sync(fd);
}

int TestFiles::set_owner(int fd, uint32_t owner, uint32_t group) {
  QM_FAIL_IF_ASKED("set_owner");
  return real_.set_owner(fd, owner, group);
}

int TestFiles::set_mode(int fd, uint32_t mode) {
  QM_FAIL_IF_ASKED("set_mode");
  return real_.set_mode(fd, mode);
}

int TestFiles::lock(int fd) {
  QM_FAIL_IF_ASKED("lock");
  return real_.lock(fd);
}

int TestFiles::lock_wait(int fd) {
  QM_FAIL_IF_ASKED("lock_wait");
  return real_.lock_wait(fd);
}

int TestFiles::rename(const std::string& from, const std::string& to) {
  QM_FAIL_IF_ASKED("rename");
  // One question to the hook covers both names, and each name is placed in the folder by itself.
  return real_.rename(in(from), in(to));
}

int TestFiles::rename_new(const std::string& from, const std::string& to) {
  QM_FAIL_IF_ASKED("rename_new");
  return real_.rename_new(in(from), in(to));
}

int TestFiles::remove(const std::string& path) {
  QM_FAIL_IF_ASKED("remove");
  return real_.remove(in(path));
}

int TestFiles::sync_folder_of(const std::string& path) {
  QM_FAIL_IF_ASKED("sync_folder_of");
  return real_.sync_folder_of(in(path));
}

int TestFiles::list_folder(const std::string& folder, std::vector<std::string>& names) {
  QM_FAIL_IF_ASKED("list_folder");
  return real_.list_folder(in(folder), names);
}

}  // namespace qm::test
