// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The platform's file system as tests want it: real files, with relative
// names taken inside a folder of the test's own, and any call made to fail
// the way a disk can (full, failing, read-only) where this machine would not.

#include <functional>
#include <string>
#include <string_view>

#include "platform/host/posix_file_system.h"

namespace qm::test {

class TestFiles : public FileSystem {
 public:
  // Relative names are taken inside folder; "" keeps the current one.
  // anonymous_temps as the machine's file system takes it.
  explicit TestFiles(std::string folder = "", bool anonymous_temps = true)
      : folder_(std::move(folder)), real_(anonymous_temps) {}

  // Asked before each call by its name ("write_all", "rename", ...): a
  // negative errno makes the call fail with it, 0 lets it through.
  std::function<int(std::string_view call)> fail;
  // When an append fails, this many of its bytes are written first, as on
  // a disk that fills up in the middle of a record.
  size_t written_before_failure = 0;

  int open(const std::string& path, OpenFor how) override;
  int create_temp(const std::string& beside, std::string& temp_path) override;
  int close(int fd) override { return real_.close(fd); }
  int stat(const std::string& path, FileInfo& info) override;
  int fstat(int fd, FileInfo& info) override;
  bool may_write(const std::string& path) override { return check("may_write") == 0 && real_.may_write(in(path)); }
  uint32_t user() override { return real_.user(); }
  uint32_t new_file_mode() override { return real_.new_file_mode(); }
  long read(int fd, std::span<uint8_t> into) override;
  long read_at(int fd, uint64_t offset, std::span<uint8_t> into) override;
  int write_all(int fd, std::span<const uint8_t> bytes) override;
  int append(int fd, std::span<const uint8_t> record) override;
  int truncate(int fd, uint64_t size) override;
  int sync(int fd) override;
  int set_owner(int fd, uint32_t owner, uint32_t group) override;
  int set_mode(int fd, uint32_t mode) override;
  int lock(int fd) override;
  int lock_wait(int fd) override;
  int rename(const std::string& from, const std::string& to) override;
  int rename_new(const std::string& from, const std::string& to) override;
  int remove(const std::string& path) override;
  int sync_folder_of(const std::string& path) override;
  int list_folder(const std::string& folder, std::vector<std::string>& names) override;
  std::string resolve(const std::string& path) override { return real_.resolve(in(path)); }
  std::string absolute(const std::string& path) override { return real_.absolute(in(path)); }

 private:
  int check(std::string_view call) const { return fail ? fail(call) : 0; }
  std::string in(const std::string& path) const;

  std::string folder_;
  PosixFileSystem real_;
};

}  // namespace qm::test
