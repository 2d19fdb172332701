// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/exit_guard.h"
#include "platform/host/posix_file_system.h"
#include "support/temp_dir.h"

namespace qm {
namespace {

struct ChildEnd {
  std::string told;  // what the child wrote on its pipe
  int status = 0;    // as waitpid gives it
};

// Runs body in a child with the guard's handlers installed; body writes on
// the pipe it is given and ends the child itself.
ChildEnd in_child(const std::function<void(int out)>& body) {
  ChildEnd end;
  int fds[2];
  if (pipe(fds) != 0) return end;
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    ExitGuard::instance().install();
    body(fds[1]);
    _exit(0);
  }
  close(fds[1]);
  char buf[64];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) end.told.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  if (child > 0) waitpid(child, &end.status, 0);
  return end;
}

// In a child: the guard's handlers installed, a cleanup standing for the
// printer port's release, then the signal. The child must run the cleanup
// and still end by that signal, as its parent expects.
TEST(ExitSignals, RunTheCleanupsAndEndByTheSignal) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGVTALRM, SIGPROF}) {
    ChildEnd end = in_child([sig](int out) {
      ExitGuard::instance().add([out] { (void)!write(out, "released", 8); });
      raise(sig);  // _exit(0) after it is not reached when the signal ends the process
    });
    EXPECT_EQ(end.told, "released") << "signal " << sig;
    ASSERT_TRUE(WIFSIGNALED(end.status)) << "signal " << sig;
    EXPECT_EQ(WTERMSIG(end.status), sig);
  }
}

// While a transfer holds them, a hang-up, SIGTERM and SIGINT wait for its
// release, then end the process of that signal after the cleanups; a
// second terminating signal ends it at once, but a hang-up repeated (a
// closed window sends two) does not. What the station tells at its end
// (records the log could not take) is told before a held signal ends it.
TEST(ExitSignals, AHeldEndingWaitsForTheRelease) {
  struct Case {
    std::vector<int> signals;
    bool waits;
  };
  for (const Case& c : {Case{{SIGHUP}, true}, Case{{SIGTERM}, true}, Case{{SIGINT}, true},
                        Case{{SIGHUP, SIGHUP}, true}, Case{{SIGTERM, SIGTERM}, false},
                        Case{{SIGHUP, SIGTERM}, false}, Case{{SIGTERM, SIGINT}, false}, Case{{SIGUSR1}, false}}) {
    ChildEnd end = in_child([&c](int out) {
      ExitGuard::instance().add([out] { (void)!write(out, "released,", 9); });
      ExitGuard::instance().hold_terminating_signals();
      for (int sig : c.signals) raise(sig);
      (void)!write(out, "finished,", 9);
      // The child's _exit(0) after the release is not reached when a signal waited.
      ExitGuard::instance().release_terminating_signals([out] { (void)!write(out, "told,", 5); });
    });
    std::string which = "signals " + std::to_string(c.signals[0]) + " x" + std::to_string(c.signals.size());
    EXPECT_EQ(end.told, c.waits ? "finished,told,released," : "released,") << which;
    ASSERT_TRUE(WIFSIGNALED(end.status)) << which;
    EXPECT_EQ(WTERMSIG(end.status), c.signals.back()) << which;
  }
}

// A temporary file not yet renamed goes with the process, whatever ends it.
TEST(ExitSignals, APendingTemporaryFileIsRemoved) {
  test::TempDir dir;
  std::string beside = (dir.path / "CFG").string();
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ExitGuard::instance().install();
    PosixFileSystem files;
    std::string temp;
    if (files.create_temp(beside, temp) < 0) _exit(3);
    raise(SIGUSR2);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGUSR2);
  EXPECT_TRUE(std::filesystem::is_empty(dir.path));
}

}  // namespace
}  // namespace qm
