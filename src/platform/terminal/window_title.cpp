// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/window_title.h"

#include <unistd.h>

namespace qm {

// The title is only kept here; the bytes go out in write.
bool WindowTitle::set(const std::string& title) {
  if (!codes_.usable()) return false;
  title_ = title;
  pending_ = true;
  return true;
}

void WindowTitle::write(int fd) {
  pending_ = false;
  // The user's title is saved once per showing. Saving again for a second title of ours would save
  // ours.
  std::string seq = saved_ ? std::string() : codes_.save;
  saved_ = true;
  seq += title_sequence(codes_, title_);
  ssize_t ignored = ::write(fd, seq.data(), seq.size());
  (void)ignored;
}

void WindowTitle::give_back(int fd) {
  if (!saved_) return;
  // A repeated call writes nothing, and the next write saves the user's title afresh.
  saved_ = false;
  ssize_t ignored = ::write(fd, codes_.reset.data(), codes_.reset.size());
  (void)ignored;
}

}  // namespace qm
