// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Files by name, the only way the station reaches them. Each call gives 0
// (or a descriptor, or a count) on success and a negative errno on failure,
// so callers can tell "no such file" from "not allowed" and fall back.

#include <cerrno>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct FileInfo {
  bool regular = false;
  bool directory = false;
  uint64_t device = 0;
  uint64_t inode = 0;
  uint32_t mode = 0;  // permission, set-id and sticky bits (07777)
  uint64_t links = 0;
  uint32_t owner = 0;
  uint32_t group = 0;
  uint64_t size = 0;

  bool same_file(const FileInfo& other) const { return device == other.device && inode == other.inode; }
};

// Every open is close-on-exec and never waits: a name that is a pipe or a
// device cannot hang the station.
enum class OpenFor {
  reading,    // read only
  rewriting,  // write only, an existing file, not emptied
  updating,   // read and write, an existing file, not emptied
  appending,  // write only at the end, created when missing
  logging,    // read, and write only at the end, created when missing
};

inline constexpr uint32_t kSetIdAndSticky = 07000;

// Why a folder, a pipe or a device is refused where a file is wanted.
inline constexpr std::string_view kNotRegularFile = "not a regular file";

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  virtual int open(const std::string& path, OpenFor how) = 0;
  // A new file of an unpredictable name beside path (same folder, so a
  // rename stays in one file system), readable and writable by the user
  // only; its name goes to temp_path. Until it is renamed or removed, it is
  // removed however the process ends, signals included.
  virtual int create_temp(const std::string& beside, std::string& temp_path) = 0;
  virtual int close(int fd) = 0;

  virtual int stat(const std::string& path, FileInfo& info) = 0;  // through symbolic links
  virtual int fstat(int fd, FileInfo& info) = 0;
  // True when the user may write the file at path (or could create it).
  virtual bool may_write(const std::string& path) = 0;
  virtual uint32_t user() = 0;           // effective user id
  virtual uint32_t new_file_mode() = 0;  // what a plain create would give, 0666 less the umask

  virtual long read(int fd, std::span<uint8_t> into) = 0;  // bytes read, 0 at the end
  virtual long read_at(int fd, uint64_t offset, std::span<uint8_t> into) = 0;
  virtual int write_all(int fd, std::span<const uint8_t> bytes) = 0;  // from the current offset
  // One record at the end of a file opened for appending, all of it (a
  // short write goes on with the rest), then synced. Writers that hold the
  // file's lock never interleave inside a record. On failure the file may
  // hold part of it: the caller cuts it back.
  virtual int append(int fd, std::span<const uint8_t> record) = 0;
  virtual int truncate(int fd, uint64_t size) = 0;
  virtual int sync(int fd) = 0;
  virtual int set_owner(int fd, uint32_t owner, uint32_t group) = 0;
  virtual int set_mode(int fd, uint32_t mode) = 0;
  // Exclusive, for as long as the file stays open; -EWOULDBLOCK when
  // another open file holds it. Never waits.
  virtual int lock(int fd) = 0;
  // The same lock, waiting for another holder to let go of it.
  virtual int lock_wait(int fd) = 0;

  virtual int rename(const std::string& from, const std::string& to) = 0;  // replaces to
  // Gives from the name to, only if nothing has that name yet (-EEXIST).
  virtual int rename_new(const std::string& from, const std::string& to) = 0;
  virtual int remove(const std::string& path) = 0;
  // Makes renames in path's folder durable.
  virtual int sync_folder_of(const std::string& path) = 0;
  // The names in a folder (not "." or ".."), in no order.
  virtual int list_folder(const std::string& folder, std::vector<std::string>& names) {
    (void)folder;
    names.clear();
    return -ENOSYS;
  }

  // The file a symbolic link names (made or not yet), or path itself when
  // it is no link.
  virtual std::string resolve(const std::string& path) = 0;
  // path from the root, for messages.
  virtual std::string absolute(const std::string& path) = 0;
};

// The folder part of path, "." when it has none.
inline std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace qm
