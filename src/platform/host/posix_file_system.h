// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The file system of the machine the station runs on.

#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace qm {

class PosixFileSystem : public FileSystem {
 public:
  // anonymous_temps: temporary files are made without a name where the
  // file system can (O_TMPFILE) and named only once complete; off, they
  // carry their name from the start (what a file system without it gets).
  explicit PosixFileSystem(bool anonymous_temps = true);
  ~PosixFileSystem() override;
  PosixFileSystem(const PosixFileSystem&) = delete;
  PosixFileSystem& operator=(const PosixFileSystem&) = delete;

  int open(const std::string& path, OpenFor how) override;
  int create_temp(const std::string& beside, std::string& temp_path) override;
  int close(int fd) override;
  int stat(const std::string& path, FileInfo& info) override;
  int fstat(int fd, FileInfo& info) override;
  bool may_write(const std::string& path) override;
  uint32_t user() override;
  uint32_t new_file_mode() override { return new_file_mode_; }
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
  std::string resolve(const std::string& path) override;
  std::string absolute(const std::string& path) override;

 private:
  struct Temp {
    std::string path;  // the name it has, or will have once named
    int guard_id = -1;  // the exit-guard cleanup that removes that name
    int anonymous_fd = -1;  // not named yet: only this descriptor holds it
  };
  Temp* find_temp(const std::string& path);
  void forget_temp(const std::string& path);

  uint32_t new_file_mode_;
  bool anonymous_temps_;
  // Temporary files not yet renamed or removed.
  std::vector<Temp> temps_;
};

}  // namespace qm
