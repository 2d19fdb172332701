// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A file the station itself holds for the whole run (the simulated pager's
// file, the log, the trace), which a save must never replace.

#include <string>

namespace qm {

struct ReservedFile {
  std::string path;
  std::string reason;  // why a save onto it is refused
};

}  // namespace qm
