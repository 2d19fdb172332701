// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the agent sees when something the station relies on lets it down (a
// port, a file): a failure message in the message area, the error beep and
// a key read.

#include <string_view>

#include "platform/platform.h"
#include "station/trouble.h"

namespace qm {

// A title, what it concerns (a device, a file) and why; a note, when given,
// says what follows from it.
void report_trouble(Platform& pf, std::string_view title, std::string_view subject, std::string_view reason,
                    std::string_view note = {});
void report_trouble(Platform& pf, const Trouble& t);

}  // namespace qm
