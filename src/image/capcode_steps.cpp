// SPDX-License-Identifier: GPL-2.0-or-later
#include "image/capcode_steps.h"

#include "image/fields.h"

namespace qm {

namespace {

// kx is the station's signed 32-bit capcode: below 0 when capcode 2's step
// back takes it there.
CapcodeStep step_from(int32_t kx) {
  auto next = static_cast<uint32_t>(kx) + 1;
  // A 32-bit long, as the station always printed it: -4 * 8 shows as ffffffe0.
  return {next % kCapcodeLimit, next << 3};
}

}  // namespace

CapcodeStep step_capcode1(uint32_t capcode1) { return step_from(static_cast<int32_t>(capcode1)); }

CapcodeStep step_capcode2(uint32_t capcode2, int& m1) {
  auto kx = static_cast<int32_t>(capcode2);
  if (m1 == 7) {
    kx -= 8;
    m1 = 0;
  }
  m1 = m1 + 1;
  return step_from(kx);
}

CapcodeCounters next_capcodes(const CapcodeCounters& now, Increases on) {
  CapcodeCounters next = now;
  if (on.capcode1) next.capcode1 = step_capcode1(now.capcode1).capcode;
  if (on.capcode2) next.capcode2 = step_capcode2(now.capcode2, next.m1).capcode;
  return next;
}

}  // namespace qm
