// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// After a good programming run the next pager of a batch gets the next
// capcodes: capcode 1 steps by one; capcode 2 steps by one through a block
// of eight, counted in m1 as the station counts it (at m1 = 7 it first goes
// back eight). Neither checks the editor's range: both wrap modulo 2^21.

#include <cstdint>

namespace qm {

struct CapcodeStep {
  uint32_t capcode;  // the new capcode as the image keeps it: its low 21 bits
  uint32_t shown;    // the new value times 8 in 32 bits, as the station prints it
};

CapcodeStep step_capcode1(uint32_t capcode1);
// Moves m1 on with the step.
CapcodeStep step_capcode2(uint32_t capcode2, int& m1);

// Capcodes 1 and 2 of the working image, with capcode 2's counter.
struct CapcodeCounters {
  uint32_t capcode1 = 0;
  uint32_t capcode2 = 0;
  int m1 = 0;
  bool operator==(const CapcodeCounters&) const = default;
};

// Which capcodes step on (the F1 and F2 increases).
struct Increases {
  bool capcode1 = false;
  bool capcode2 = false;
};

// The state after one good programming run: capcode 1 first, then capcode 2.
CapcodeCounters next_capcodes(const CapcodeCounters& now, Increases on);

}  // namespace qm
