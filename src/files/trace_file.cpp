// SPDX-License-Identifier: GPL-2.0-or-later
#include "files/trace_file.h"

#include <cerrno>
#include <utility>
#include <vector>

#include "files/file_head.h"
#include "platform/error_text.h"

namespace qm {

namespace {
constexpr std::string_view kNotRegular = "not a regular file";
constexpr std::string_view kNotATrace = "not a bus trace (it is not empty and does not begin as one)";
}  // namespace

TraceFile::TraceFile(FileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}

// The file is removed only when open() found it missing and then created it, and begin() never
// ran; a file that was there before stays.
TraceFile::~TraceFile() {
  if (fd_ < 0) return;
  fs_.close(fd_);
  if (made_ && !begun_) fs_.remove(path_);
}

std::optional<std::string> TraceFile::open() {
  FileInfo info;
  int rc = fs_.stat(path_, info);
  if (rc == 0 && !info.regular) return std::string(kNotRegular);  // a FIFO is never opened
  if (rc < 0 && rc != -ENOENT) return error_text(rc);
  // Taken from the lookup before the open, since afterwards a file just created looks like an old
  // empty one.
  made_ = rc == -ENOENT;
  int fd = fs_.open(path_, made_ ? OpenFor::appending : OpenFor::updating);
  if (fd < 0) {
    made_ = false;
    return error_text(fd);
  }
  // Kept even when a check below fails, so that the destructor closes it and still removes a file
  // made here.
  fd_ = fd;
  rc = fs_.fstat(fd_, info);  // what was opened, not what was looked at
  if (rc < 0) return error_text(rc);
  if (!info.regular) return std::string(kNotRegular);
  if (info.size == 0) return std::nullopt;
  // One byte more than the first line, to take its line end. A shorter file gives fewer bytes and
  // a longer first line gives another last byte, so both fail the comparison.
  std::vector<uint8_t> head(kTraceFirstLine.size() + 1);
  long got = fs_.read_at(fd_, 0, head);
  if (got < 0) return error_text(static_cast<int>(got));
  const std::string first(head.begin(), head.begin() + got);
  if (first != std::string(kTraceFirstLine) + "\n") return std::string(kNotATrace);
  return std::nullopt;
}

// Comes before the first flush(), as emptying the file would also drop lines already written.
void TraceFile::begin() {
  begun_ = true;
  if (fd_ < 0) return;
  if (int rc = fs_.truncate(fd_, 0); rc < 0 && !trouble_) trouble_ = error_text(rc);
}

void TraceFile::line(std::string_view text) {
  pending_ += text;
  pending_ += '\n';
}

// With no file open the lines stay in pending_. After a failed write they are dropped, not tried
// again, and a failure is kept only while none is waiting or has been told.
void TraceFile::flush() {
  if (pending_.empty() || fd_ < 0) return;
  const std::string_view bytes = pending_;
  // Written at the end: the file was emptied, or is one of this run's.
  int rc = fs_.write_all(fd_, {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()});
  pending_.clear();
  if (rc < 0 && !told_ && !trouble_) trouble_ = error_text(rc);
}

std::optional<Trouble> TraceFile::next_trouble() {
  if (!trouble_) return std::nullopt;
  std::string why = std::move(*trouble_);
  trouble_.reset();
  told_ = true;  // before the key wait, which may never end
  return Trouble{"Cannot write the bus trace  !", path_, std::move(why), {}};
}

}  // namespace qm
