// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/host_name.h"

#include <limits.h>
#include <unistd.h>

namespace qm {

// Asks the system afresh on each call, keeping nothing.
std::string host_name() {
  char name[HOST_NAME_MAX + 1] = {};
  // The last byte, never offered, stays zero and ends even a cut-off name.
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  return name;
}

}  // namespace qm
