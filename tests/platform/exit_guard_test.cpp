// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/exit_guard.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace qm
