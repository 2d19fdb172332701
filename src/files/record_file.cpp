// SPDX-License-Identifier: GPL-2.0-or-later
#include "files/record_file.h"

#include <span>

#include "files/file_head.h"

namespace qm {

std::optional<std::string> RecordFile::append(const std::string& path, std::string_view header,
                                              std::string_view record) {
  int fd = fs_.open(path, OpenFor::appending);
  if (fd < 0) return reason(fd);
  std::optional<std::string> failure;
  FileInfo info;
  if (int r = fs_.fstat(fd, info); r < 0) {
    failure = reason(r);
  } else if (!info.regular) {
    failure = "not a regular file";
  } else {
    std::string bytes = info.size == 0 ? std::string(header) + std::string(record) : std::string(record);
    auto span = std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    if (int r = fs_.append(fd, span); r < 0) failure = reason(r);
  }
  if (int r = fs_.close(fd); r < 0 && !failure) failure = reason(r);
  return failure;
}

}  // namespace qm
