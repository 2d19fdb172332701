// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A file the station itself keeps for the whole run, which a save must
// never replace.

#include <string>

namespace qm {

struct KeptFile {
  std::string path;
  std::string reason;  // why a save onto it is refused
};

}  // namespace qm
