// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The process's peak resident memory so far, in MB, as the kernel counts it.

#include <fstream>
#include <string>

namespace qm::bench {

inline double peak_mb() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word)
    if (word == "VmHWM:") {
      double kb = 0;
      status >> kb;
      return kb / 1024;
    }
  return -1;
}

}  // namespace qm::bench
