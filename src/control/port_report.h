// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the agent sees when the printer port itself lets the station down:
// a failure message in the message area, the error beep and a key read.

#include <string_view>

#include "platform/cradle_port.h"
#include "platform/platform.h"

namespace qm {

void report_no_port(Platform& pf);
// kind names the port as the agent knows it: "printer port", "USB adapter".
void report_port_unusable(Platform& pf, const PortError& e, std::string_view kind);  // open or claim refused
// Went away mid-transfer; during a programming run whose rows had begun to
// go out, the agent is told too that the pager may be half written.
void report_port_failed(Platform& pf, const PortError& e, std::string_view kind, bool half_written = false);

}  // namespace qm
