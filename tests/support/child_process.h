// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Runs a piece of a test in a child process, for what must not happen to
// the test program itself: a file-size limit, another user, a signal.

#include <functional>
#include <string>

namespace qm::test {

struct ChildResult {
  std::string said;        // what the child's function returned
  int signal = 0;          // the signal that ended it, 0 when it exited
  int status = -1;         // its exit status when it exited
};

// Forks; the child runs f and exits, passing f's result back.
ChildResult in_child(const std::function<std::string()>& f);

}  // namespace qm::test
