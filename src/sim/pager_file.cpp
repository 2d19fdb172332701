// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/pager_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

#include "platform/error_text.h"
#include "platform/host/replace_file.h"

namespace qm {

namespace {

// Rounds of "the name was replaced while it was being locked" before giving up.
constexpr int kTakeAttempts = 8;

// Locked before it takes the name, so the lock never lapses. Not synced: a
// pager in a file needs to survive a kill, not a power cut, and a
// programming run writes it eight times.
Replacement kept_memory(uint32_t mode) {
  Replacement how;
  how.mode = mode;
  how.lock = true;
  how.durable = false;
  return how;
}

std::string trouble(const char* doing, int negative_errno) {
  return std::string(doing) + " the pager file: " + error_text(negative_errno);
}

}  // namespace

PagerFile::PagerFile(std::string name, FileSystem& files, const PagerPart& fresh)
    : name_(std::move(name)), fs_(&files), fresh_(fresh) {}

PagerFile::~PagerFile() {
  if (fd_ >= 0) fs_->close(fd_);
}

// Opens and locks the file for the pager's life. A file replaced between
// the open and the lock is not the one the name holds: take that one then.
std::optional<std::string> PagerFile::take() {
  for (int attempt = 0; attempt < kTakeAttempts; ++attempt) {
    path_ = fs_->resolve(name_);
    FileInfo named;
    int rc = fs_->stat(path_, named);
    if (rc == -ENOENT) {
      int fd = -1;
      Replacement fresh = kept_memory(fs_->new_file_mode());
      fresh.only_if_missing = true;
      rc = replace_file(*fs_, path_, fresh_, fresh, &fd);
      if (rc == -EEXIST) continue;  // another station made it meanwhile
      if (rc < 0) return trouble("cannot write", rc);
      fd_ = fd;
      return std::nullopt;
    }
    if (rc < 0) return trouble("cannot read", rc);
    if (!named.regular) return std::string(kNotRegularFile);

    int fd = fs_->open(path_, OpenFor::updating);
    if (fd == -ENOENT) continue;
    if (fd < 0) return trouble("cannot read", fd);
    FileInfo opened;
    rc = fs_->fstat(fd, opened);
    if (rc == 0 && !opened.regular) {
      fs_->close(fd);
      return std::string(kNotRegularFile);
    }
    if (rc == 0) rc = fs_->lock(fd);
    if (rc < 0) {
      fs_->close(fd);
      if (rc == -EWOULDBLOCK) return "in use by another station";
      return trouble("cannot lock", rc);
    }
    if (fs_->stat(path_, named) == 0 && named.same_file(opened)) {
      fd_ = fd;
      return std::nullopt;
    }
    fs_->close(fd);
  }
  return "the pager file keeps being replaced";
}

std::optional<std::string> PagerFile::load(PagerPart& memory) {
  if (fd_ < 0) {
    if (auto e = take()) return e;
  }
  std::array<uint8_t, kPagerBytes + 1> m{};  // one more, to see a longer file
  long got = fs_->read_at(fd_, 0, m);
  if (got < 0) return trouble("cannot read", static_cast<int>(got));
  if (got != kPagerBytes) return std::string(kWrongSize);
  std::copy_n(m.begin(), memory.size(), memory.begin());
  return std::nullopt;
}

bool PagerFile::still_named() {
  if (fd_ < 0) return true;
  FileInfo named, held;
  return fs_->stat(path_, named) == 0 && fs_->fstat(fd_, held) == 0 && named.same_file(held);
}

// The lock goes with the new file.
std::optional<std::string> PagerFile::save(const PagerPart& memory) {
  if (fd_ < 0) {
    if (auto e = take()) return e;
  }
  FileInfo old;
  uint32_t mode = fs_->fstat(fd_, old) == 0 ? old.mode & ~kSetIdAndSticky : fs_->new_file_mode();
  int fd = -1;
  int rc = replace_file(*fs_, path_, memory, kept_memory(mode), &fd);
  if (rc < 0) return trouble("cannot write", rc);
  fs_->close(fd_);
  fd_ = fd;
  return std::nullopt;
}

}  // namespace qm
