// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The terminal's real size, and the size ncurses is told: never much more
// than the console it draws, so that a huge terminal costs no more than an
// 80x25 one. The real size is kept for the size notice. And the resizes
// of a terminal that a command writes its lines on.

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace qm {

// Columns and rows as the kernel has them, empty when it does not know.
std::optional<std::pair<int, int>> window_size();

// A terminal larger than the console is told one column and one row more
// than the console, left blank: ncurses then never writes the edge it was
// told, where it would count on the cursor wrapping at a margin the
// terminal does not have there.
int told_cols(int cols);
int told_rows(int rows);

// LINES and COLUMNS set to the told size for ncurses' start only, and put
// back after it.
class SizeForStart {
 public:
  explicit SizeForStart(std::optional<std::pair<int, int>> real);
  ~SizeForStart();
  SizeForStart(const SizeForStart&) = delete;
  SizeForStart& operator=(const SizeForStart&) = delete;

 private:
  bool active_ = false;
  std::optional<std::string> columns_, lines_;
};

// A terminal's resizes (SIGWINCH) for a command that writes lines, not a
// screen: the handler only wakes a thread of the watch's own, which calls
// back. One watch at a time in a process.
class ResizeWatch {
 public:
  // resized is called from the watch's thread after each resize. Throws
  // std::runtime_error when the wake pipe cannot be made.
  explicit ResizeWatch(std::function<void()> resized);
  // The handler as it was, and the thread ended.
  ~ResizeWatch();
  ResizeWatch(const ResizeWatch&) = delete;
  ResizeWatch& operator=(const ResizeWatch&) = delete;

 private:
  std::function<void()> resized_;
  std::thread thread_;
};

// The columns of the terminal on standard output; 0 when it has none.
int output_columns();

}  // namespace qm
