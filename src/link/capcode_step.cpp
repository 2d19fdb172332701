// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/capcode_step.h"

#include <cstdio>

#include "image/fields.h"

namespace qm {

namespace {

ConstBytes image_of(const Station& st) { return std::span(st.block).first<kImageBytes>(); }

int32_t capcode2_base(const Station& st) {
  auto kx = static_cast<int32_t>(capcode(image_of(st), 2));
  return st.m1 == 7 ? kx - 8 : kx;
}

// What set_capcode keeps of kx + 1 in capcode n.
uint32_t stored(const Station& st, int n, int32_t kx) {
  WorkingBlock copy = st.block;
  set_capcode(std::span(copy).first<kImageBytes>(), n, static_cast<uint32_t>(kx + 1));
  return capcode(std::span(copy).first<kImageBytes>(), n);
}

void store_next(Station& st, int n, int32_t kx) {
  kx = kx + 1;
  int32_t t1 = static_cast<int32_t>(static_cast<uint32_t>(kx) << 3);
  char text[16];
  // A 32-bit long, as the station always printed it: -4 * 8 shows as ffffffe0.
  std::snprintf(text, sizeof text, "%8lx ", static_cast<unsigned long>(static_cast<uint32_t>(t1)));
  st.pf.plain_write(text);
  set_capcode(st.image(), n, static_cast<uint32_t>(kx));  // keeps the low 21 bits and the flag bits
}

}  // namespace

void advance_capcode1(Station& st) { store_next(st, 1, static_cast<int32_t>(capcode(st.image(), 1))); }

void advance_capcode2(Station& st) {
  int32_t kx = capcode2_base(st);
  if (st.m1 == 7) st.m1 = 0;
  st.m1 = st.m1 + 1;
  store_next(st, 2, kx);
}

uint32_t next_capcode1(const Station& st) { return stored(st, 1, static_cast<int32_t>(capcode(image_of(st), 1))); }
uint32_t next_capcode2(const Station& st) { return stored(st, 2, capcode2_base(st)); }

}  // namespace qm
