// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/pager_file_check.h"

#include <cerrno>

#include "platform/error_text.h"
#include "sim/pager_file.h"

namespace qm {

namespace {

// Every write of the pager's memory goes through a temporary file beside
// it: that very name is made and removed (a name the file system cannot
// hold, a folder that takes no new file).
int temporary_name_problem(FileSystem& fs, const std::string& path) {
  std::string temp;
  int fd = fs.create_temp(path, temp);
  if (fd < 0) return fd;
  fs.remove(temp);
  fs.close(fd);
  return 0;
}

}  // namespace

std::optional<std::string> pager_file_problem(FileSystem& fs, const std::string& file) {
  // Through a symbolic link, as the pager takes it.
  const std::string path = fs.resolve(file);
  FileInfo named;
  int rc = fs.stat(path, named);
  if (rc == -ENOENT || rc == -ENOTDIR) {
    FileInfo folder;
    rc = fs.stat(folder_of(path), folder);
    if (rc == 0 && !folder.directory) rc = -ENOTDIR;
    if (rc == 0 && !fs.may_write(folder_of(path))) rc = -EACCES;
    if (rc == 0) rc = temporary_name_problem(fs, path);
    if (rc < 0) return "cannot be made: " + error_text(rc);
    return std::nullopt;
  }
  if (rc < 0) return error_text(rc);
  if (!named.regular) return std::string(kNotRegularFile);
  int fd = fs.open(path, OpenFor::updating);  // never waits
  if (fd < 0) return error_text(fd);
  FileInfo opened;
  rc = fs.fstat(fd, opened);
  fs.close(fd);
  if (rc < 0) return error_text(rc);
  if (!opened.regular) return std::string(kNotRegularFile);
  if (opened.size != kPagerBytes) return std::string(PagerFile::kWrongSize);
  if (rc = temporary_name_problem(fs, path); rc < 0) return "cannot be written: " + error_text(rc);
  return std::nullopt;
}

}  // namespace qm
