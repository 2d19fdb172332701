// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A byte as the bus's messages write it: "0x4E".

#include <cstdio>
#include <string>

namespace qm {

inline std::string hex(unsigned byte) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "0x%02X", byte & 0xFFu);
  return buf;
}

}  // namespace qm
