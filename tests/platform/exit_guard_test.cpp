// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/exit_guard.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <string>
#include <thread>

#include "support/child_process.h"

namespace qm {
namespace {

// The handlers are not installed here: these run the cleanups by hand, the
// way the exit paths do.
TEST(ExitGuard, CleanupsRunNewestFirstAndOnlyOnce) {
  ExitGuard& guard = ExitGuard::instance();
  std::string log;
  int terminal = guard.add([&] { log += "terminal "; });
  int speaker = guard.add([&] { log += "speaker "; }, [&] { log += "speaker-in-signal "; });
  int port = guard.add([&] { log += "port "; });
  int dropped = guard.add([&] { log += "dropped "; });
  guard.remove(dropped);

  guard.run_all_in_signal();
  EXPECT_EQ(log, "port speaker-in-signal terminal ");
  // A second exit path (a signal during std::exit) finds nothing left to do.
  guard.run_all();
  EXPECT_EQ(log, "port speaker-in-signal terminal ");

  for (int id : {terminal, speaker, port}) guard.remove(id);
}

TEST(ExitGuard, RemovedSlotsAreReused) {
  ExitGuard& guard = ExitGuard::instance();
  int runs = 0;
  for (int i = 0; i < 100; ++i) guard.remove(guard.add([&] { ++runs; }));
  int last = guard.add([&] { ++runs; });
  guard.run_all();
  EXPECT_EQ(runs, 1);
  guard.remove(last);
}

// A production run's cradle threads remove their cleanups while a signal
// handler on another thread may be running them: remove waits for it, and
// the cleanup's captures live until it is done.
TEST(ExitGuard, RemoveWaitsForAHandlerRunningTheCleanupOnAnotherThread) {
  test::ChildResult r = test::in_child([] {
    struct sigaction sa {};
    sa.sa_handler = [](int) { ExitGuard::instance().run_all_in_signal(); };
    sigemptyset(&sa.sa_mask);
    sigaction(SIGUSR2, &sa, nullptr);
    int early = 0, torn = 0;
    for (int round = 0; round < 200; ++round) {
      std::atomic<bool> started{false}, go{false}, done{false};
      std::string expected = "the port of cradle " + std::to_string(round) + ", let go in the handler";
      int id = ExitGuard::instance().add([] {}, [&, held = expected] {
        started = true;
        while (!go) std::this_thread::yield();
        // Long enough that a remove not waiting for it returns first.
        for (int i = 0; i < 20000; ++i)
          if (held != expected) ++torn;
        done = true;
      });
      std::thread cradle([] { raise(SIGUSR2); });  // the handler runs on that thread
      while (!started) std::this_thread::yield();
      go = true;
      ExitGuard::instance().remove(id);
      if (!done) ++early;
      cradle.join();
    }
    return "early " + std::to_string(early) + ", torn " + std::to_string(torn);
  });
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.said, "early 0, torn 0");
}

}  // namespace
}  // namespace qm
