// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/pager_by_file.h"

#include <cerrno>
#include <utility>

namespace qm {

PagerByFile::PagerByFile(const Clock& clock, std::string file, FileSystem& files, CradleFault fault)
    : clock_(clock), file_(std::move(file)), fs_(files), fault_(fault) {
  put_in(false);
}

void PagerByFile::put_in(bool present) {
  pager_ = std::make_unique<SimulatedPager>(clock_, file_, fs_);
  if (fault_.kind != CradleFault::Kind::none) pager_->set_fault(fault_);
  // An empty cradle's pager is never claimed: it only floats the line (or
  // the cradle holds it low).
  if (!present) pager_->set_cradle_empty(true);
  pager_->set_out_with_its_file(present);
}

std::optional<uint64_t> PagerByFile::named_inode() {
  FileInfo info;
  if (fs_.stat(file_, info) < 0) return std::nullopt;
  return info.inode;
}

std::optional<PortError> PagerByFile::claim() {
  FileInfo info;
  int rc = fs_.stat(file_, info);
  bool swapped = present_ && rc == 0 && inode_ && info.inode != *inode_;
  if (rc == -ENOENT || swapped) {
    // Out of the cradle; a file put back meanwhile is the next pager, seen
    // at the next claim.
    if (present_ || !pager_) put_in(false);
    present_ = false;
    inode_.reset();
    return std::nullopt;
  }
  if (rc < 0) return PortError{device(), "cannot read the pager file", -rc};
  if (!present_) {
    if (info.regular && info.size == 0) fs_.remove(file_);  // made factory-fresh at the claim
    put_in(true);
    present_ = true;
  }
  return pager_->claim();
}

void PagerByFile::release() {
  pager_->release();
  if (present_) inode_ = named_inode();
}

}  // namespace qm
