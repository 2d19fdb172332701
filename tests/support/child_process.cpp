// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/child_process.h"

#include <sys/wait.h>
#include <unistd.h>

#include <exception>

namespace qm::test {

// Forks, runs a function in the child and reads its text back through a pipe. The parent empties
// the pipe before it waits, since a child with more text than the pipe holds would otherwise block
// for ever.
ChildResult in_child(const std::function<std::string()>& f) {
  int fds[2];
  if (::pipe(fds) != 0) return {"pipe failed", 0, -1};
  pid_t child = ::fork();
  if (child < 0) return {"fork failed", 0, -1};
  if (child == 0) {
    ::close(fds[0]);
    std::string said;
    // An exception leaving this branch would skip _exit() and let the child carry on as a second
    // copy of the test program.
    try {
      said = f();
    } catch (const std::exception& e) {
      said = std::string("threw: ") + e.what();
    } catch (...) {
      said = "threw";
    }
    (void)!::write(fds[1], said.data(), said.size());
    ::_exit(0);
  }
  ::close(fds[1]);
  ChildResult r;
  char buf[4096];
  // read() gives 0 once no write end is open, which is why the parent closes its own first.
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) r.said.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed inside f never reaches its write: `said` stays empty and `status` keeps its -1.
  if (WIFSIGNALED(status)) r.signal = WTERMSIG(status);
  if (WIFEXITED(status)) r.status = WEXITSTATUS(status);
  return r;
}

}  // namespace qm::test
