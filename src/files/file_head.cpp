// SPDX-License-Identifier: GPL-2.0-or-later
#include "files/file_head.h"

#include "platform/error_text.h"

namespace qm {

int open_to_read(FileSystem& fs, const std::string& name, bool regular_only, std::string& failure) {
  int fd = fs.open(name, OpenFor::reading);
  if (fd < 0) {
    failure = error_text(fd);
    return -1;
  }
  if (!regular_only) return fd;
  FileInfo info;
  // Asked of the open descriptor, not the name, so the answer holds for the very file that will be
  // read even if the name is swapped meanwhile.
  if (int r = fs.fstat(fd, info); r < 0)
    failure = error_text(r);
  else if (!info.regular)
    failure = std::string(kNotRegularFile);
  else
    return fd;
  // Both refusals end here; the caller gets only -1 and could not close the descriptor itself.
  fs.close(fd);
  return -1;
}

namespace {

FileHead read_head(FileSystem& fs, const std::string& name, size_t max, bool regular_only) {
  FileHead head;
  std::string failure;
  int fd = open_to_read(fs, name, regular_only, failure);
  if (fd < 0) {
    head.failure = failure;
    return head;
  }
  head.bytes.resize(max);
  size_t got = 0;
  // One read may give less than asked, so reading goes on until max or the end. With max 128 and a
  // 50-byte file, reads of 50 and 0 leave got at 50, and the resize below trims the rest.
  while (got < max) {
    long n = fs.read(fd, std::span(head.bytes).subspan(got));
    if (n < 0) head.failure = error_text(static_cast<int>(n));
    if (n <= 0) break;  // end of file, or an error: what came so far stands
    got += static_cast<size_t>(n);
  }
  fs.close(fd);
  head.bytes.resize(got);
  return head;
}

}  // namespace

FileHead read_file_head(FileSystem& fs, const std::string& name, size_t max) {
  return read_head(fs, name, max, false);
}

FileHead read_regular_file_head(FileSystem& fs, const std::string& name, size_t max) {
  return read_head(fs, name, max, true);
}

}  // namespace qm
