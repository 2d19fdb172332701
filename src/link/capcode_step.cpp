// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/capcode_step.h"

#include <cstdio>

#include "image/capcode_steps.h"
#include "image/fields.h"

namespace qm {

namespace {

uint32_t capcode_of(const Station& st, int n) { return capcode(std::span(st.block).first<kImageBytes>(), n); }

// Shows step.shown but stores step.capcode, so the two must not be swapped. A shown value of
// 0x1A40 prints as four spaces, "1a40" and a space.
void store(Station& st, int n, CapcodeStep step) {
  char text[16];
  std::snprintf(text, sizeof text, "%8lx ", static_cast<unsigned long>(step.shown));
  st.pf.plain_write(text);
  set_capcode(st.image(), n, step.capcode);  // the flag bits stay
}

}  // namespace

void advance_capcode1(Station& st) { store(st, 1, step_capcode1(capcode_of(st, 1))); }
void advance_capcode2(Station& st) { store(st, 2, step_capcode2(capcode_of(st, 2), st.m1)); }

uint32_t next_capcode1(const Station& st) { return step_capcode1(capcode_of(st, 1)).capcode; }

uint32_t next_capcode2(const Station& st) {
  // step_capcode2 moves on the m1 it is given, so the preview hands it a copy; advance_capcode2
  // passes st.m1 itself.
  int m1 = st.m1;
  return step_capcode2(capcode_of(st, 2), m1).capcode;
}

}  // namespace qm
