// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The window title while the station runs: ours shown over the user's own,
// which comes back when the terminal is given back.

#include <string>
#include <utility>

#include "platform/terminal/terminal_title.h"

namespace qm {

class WindowTitle {
 public:
  WindowTitle() = default;
  // How this terminal is told a title; empty codes: it has none.
  explicit WindowTitle(TitleCodes codes) : codes_(std::move(codes)) {}

  // Shown at the next write; false where the terminal has no title.
  bool set(const std::string& title);
  bool pending() const { return pending_; }
  // Straight to the terminal on fd; called only where the library's output
  // buffer has just been flushed.
  void write(int fd);
  // Gives the user's title back, where one of ours was shown.
  void give_back(int fd);
  // Ours again at the next write (after the process was stopped).
  void show_again() { pending_ = !title_.empty(); }
  // What gives the user's title back from a signal handler: empty until one
  // of ours was asked for.
  std::string reset_codes() const { return title_.empty() ? std::string() : codes_.reset; }

 private:
  TitleCodes codes_;
  std::string title_;
  bool pending_ = false;
  bool saved_ = false;  // the user's title is kept aside: ours shows
};

}  // namespace qm
