// SPDX-License-Identifier: GPL-2.0-or-later
#include "files/config_save.h"

#include <cerrno>

#include "files/agent_file.h"
#include "files/file_head.h"
#include "files/same_file.h"
#include "platform/error_text.h"
#include "platform/host/replace_file.h"

namespace qm {

namespace {

std::optional<std::string> outcome(int rc) {
  if (rc < 0) return error_text(rc);
  return std::nullopt;
}

// The file stays the same file: its links, its owner and any folder
// permissions stay as they are.
std::optional<std::string> write_in_place(FileSystem& fs, const std::string& path, std::span<const uint8_t> bytes,
                                          uint32_t mode) {
  int fd = fs.open(path, OpenFor::rewriting);
  if (fd < 0) return error_text(fd);
  FileInfo now;
  int rc = fs.fstat(fd, now);
  if (rc == 0 && !now.regular) {  // swapped for something else since it was looked at
    fs.close(fd);
    return std::string(kNotRegularFile);
  }
  // Written before it is cut, so a write refused at once leaves the old bytes.
  if (rc == 0) rc = fs.write_all(fd, bytes);
  if (rc == 0) rc = fs.truncate(fd, bytes.size());
  if (rc == 0 && now.mode != mode) rc = fs.set_mode(fd, mode);
  if (rc == 0) rc = fs.sync(fd);
  int closed = fs.close(fd);
  return outcome(rc < 0 ? rc : closed);
}

}  // namespace

std::optional<std::string> save_refusal(FileSystem& fs, const std::string& name, std::span<const ReservedFile> reserved) {
  if (names_agent_file(fs, name)) return std::string(kIsTheAgentFile);
  for (const ReservedFile& k : reserved) {
    // A link to a file not made yet is known by the name it points at too.
    if (names_file(fs, name, k.path) || names_file(fs, name, fs.resolve(k.path))) return k.reason;
  }
  return std::nullopt;
}

std::optional<std::string> save_config_file(FileSystem& fs, const std::string& name, std::span<const uint8_t> bytes,
                                            std::span<const ReservedFile> reserved) {
  if (auto refused = save_refusal(fs, name, reserved)) return refused;
  // Through a symbolic link to the file it names; the link itself stays.
  const std::string path = fs.resolve(name);
  FileInfo old;
  int rc = fs.stat(path, old);
  if (rc == -ENOENT) {
    Replacement fresh;
    fresh.mode = fs.new_file_mode();
    return outcome(replace_file(fs, path, bytes, fresh));
  }
  if (rc < 0) return error_text(rc);
  if (!old.regular) return std::string(kNotRegularFile);
  // A read-only file is refused, as writing it in place would be.
  if (!fs.may_write(path)) return error_text(-EACCES);

  // Never a set-user-ID, set-group-ID or sticky file whose bytes the agent chose.
  const uint32_t mode = old.mode & ~kSetIdAndSticky;
  if (old.links == 1 && old.owner == fs.user()) {
    Replacement kept;
    kept.mode = mode;
    kept.owner = old.owner;
    kept.group = old.group;
    rc = replace_file(fs, path, bytes, kept);
    // A folder the user cannot write still leaves the file to write in place.
    if (rc != -EACCES && rc != -EPERM) return outcome(rc);
  }
  return write_in_place(fs, path, bytes, mode);
}

}  // namespace qm
