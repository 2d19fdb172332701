// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal/told_size.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "platform/console.h"

namespace qm {

namespace {

// A variable that was not set leaves previous empty, which put_back takes as the order to unset it
// again. The old value is copied before setenv, which may change the memory getenv pointed into.
void set(const char* name, int value, std::optional<std::string>& previous) {
  if (const char* v = std::getenv(name)) previous = v;
  setenv(name, std::to_string(value).c_str(), 1);
}

void put_back(const char* name, const std::optional<std::string>& previous) {
  if (previous)
    setenv(name, previous->c_str(), 1);
  else
    unsetenv(name);
}

}  // namespace

std::optional<std::pair<int, int>> window_size() {
  winsize ws{};
  // A terminal may answer the call and still report 0 rows or columns, which counts as not
  // knowing.
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 || ws.ws_row == 0 || ws.ws_col == 0) return std::nullopt;
  return std::pair<int, int>{ws.ws_col, ws.ws_row};
}

int told_cols(int cols) { return std::min(cols, Console::kCols + 1); }
int told_rows(int rows) { return std::min(rows, Console::kRows + 1); }

SizeForStart::SizeForStart(std::optional<std::pair<int, int>> real) {
  if (!real) return;
  set("COLUMNS", told_cols(real->first), columns_);
  set("LINES", told_rows(real->second), lines_);
  active_ = true;
}

// Does nothing when no size was given to the constructor: the variables were not touched then.
SizeForStart::~SizeForStart() {
  if (!active_) return;
  put_back("COLUMNS", columns_);
  put_back("LINES", lines_);
}

}  // namespace qm
