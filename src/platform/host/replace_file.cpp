// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/replace_file.h"

namespace qm {

int replace_file(FileSystem& fs, const std::string& path, std::span<const uint8_t> bytes, const Replacement& how,
                 int* kept_fd) {
  std::string temp;
  int fd = fs.create_temp(path, temp);
  if (fd < 0) return fd;
  // Owner first: a change of owner may clear the mode's set-id bits, and
  // the mode set after it is the one wanted.
  if (how.owner || how.group) fs.set_owner(fd, how.owner.value_or(~0u), how.group.value_or(~0u));
  int rc = fs.set_mode(fd, how.mode);
  if (rc == 0 && how.lock) rc = fs.lock(fd);
  if (rc == 0) rc = fs.write_all(fd, bytes);
  if (rc == 0 && how.durable) rc = fs.sync(fd);
  if (rc == 0) rc = how.only_if_missing ? fs.rename_new(temp, path) : fs.rename(temp, path);
  if (rc < 0) {
    fs.remove(temp);
    fs.close(fd);
    return rc;
  }
  // The data is safe already; this makes the new name durable too.
  if (how.durable) fs.sync_folder_of(path);
  if (kept_fd) {
    *kept_fd = fd;
    return 0;
  }
  fs.close(fd);  // synced and renamed: a late close error changes nothing
  return 0;
}

}  // namespace qm
