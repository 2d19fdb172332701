// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Something the station relies on let it down (a port, a file): what the
// agent is to be told of it, for the screen to show.

#include <string>

namespace qm {

struct Trouble {
  std::string title;    // "Cannot write the bus trace  !"
  std::string subject;  // what it concerns: a device, a file
  std::string reason;   // why
  std::string note;     // what follows from it, when there is more to say
};

}  // namespace qm
