// SPDX-License-Identifier: GPL-2.0-or-later
// One desk of the registry's race tests: the registry's real code in a
// process of its own, without a cradle.
//   reserve_racer CONNINFO DESK PORT BATCH FIRST COUNT [--settle given|held] [--hold-on]
// Waits for a line on standard input (so that all desks start together),
// then reserves FIRST .. FIRST+COUNT-1 in turn, settling each it got, and
// prints a line for each: "reserved N", "again N", "taken N" or
// "unreachable N". --hold-on then prints "done" and waits for standard
// input to close, so that the test may kill it holding its reservations.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "registry/pg_registry.h"

int main(int argc, char** argv) {
  if (argc < 7) {
    std::fprintf(stderr, "usage: reserve_racer CONNINFO DESK PORT BATCH FIRST COUNT [--settle given|held] [--hold-on]\n");
    return 2;
  }
  std::optional<qm::CapcodeState> settle;
  bool hold_on = false;
  for (int i = 7; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--hold-on") hold_on = true;
    if (a == "--settle" && i + 1 < argc) settle = qm::state_of_text(argv[++i]);
  }
  qm::PgRegistry registry(argv[1]);
  std::string line;
  std::getline(std::cin, line);
  auto first = static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 10));
  auto count = static_cast<uint32_t>(std::strtoul(argv[6], nullptr, 10));
  for (uint32_t c = first; c < first + count; ++c) {
    qm::Reservation r = registry.reserve({c, c + 1000, argv[2], argv[3], argv[4], 0x42});
    const char* word = "unreachable";
    if (r.outcome == qm::Reservation::Outcome::reserved) word = r.again ? "again" : "reserved";
    if (r.outcome == qm::Reservation::Outcome::taken) word = "taken";
    std::printf("%s %u\n", word, c);
    std::fflush(stdout);
    if (r.outcome == qm::Reservation::Outcome::reserved && settle) {
      if (auto why = registry.settle(c, *settle)) std::fprintf(stderr, "%s\n", why->c_str());
    }
  }
  if (hold_on) {
    std::printf("done\n");
    std::fflush(stdout);
    while (std::getline(std::cin, line)) {
    }
  }
  return 0;
}
