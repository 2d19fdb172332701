// SPDX-License-Identifier: GPL-2.0-or-later
#include "records/log_check.h"

#include <cerrno>

#include "files/file_head.h"
#include "files/record_file.h"
#include "platform/error_text.h"
#include "records/log_csv.h"

namespace qm {

namespace {
// Judges from the start of a file whether it can serve as the programming log and whether its
// header has the batch column. Both leave the header itself to log_columns.
constexpr size_t kHeaderRoom = 4096;
}  // namespace

std::optional<std::string> log_file_problem(FileSystem& fs, const std::string& path) {
  FileInfo info;
  // Only a missing file passes here; another stat failure is the answer itself.
  if (int r = fs.stat(path, info); r == -ENOENT)
    return std::nullopt;  // made at the first record
  else if (r < 0)
    return error_text(r);
  FileHead head = read_regular_file_head(fs, path, kHeaderRoom);
  if (head.failure) return head.failure;
  // Tested before the header, since an empty text has no header row and would be turned down
  // below.
  if (head.bytes.empty()) return std::nullopt;
  std::string_view text(reinterpret_cast<const char*>(head.bytes.data()), head.bytes.size());
  auto first = first_line_of(text);
  if (!first || !log_columns(*first)) return "not a programming log";
  return std::nullopt;
}

bool log_lacks_batch_column(FileSystem& fs, const std::string& path) {
  FileHead head = read_regular_file_head(fs, path, kHeaderRoom);
  std::string_view text(reinterpret_cast<const char*>(head.bytes.data()), head.bytes.size());
  auto first = first_line_of(text);
  auto columns = first ? log_columns(*first) : std::nullopt;
  // False as well when the first line is no log header.
  return columns && !has_batch_column(*columns);
}

}  // namespace qm
