// SPDX-License-Identifier: GPL-2.0-or-later
#include "control/port_report.h"

#include <string>

#include "link/port_message.h"
#include "ui/trouble_message.h"

namespace qm {

// Words each kind of port failure for the agent and hands it to report_trouble, which does the
// showing. Device and reason come from the PortError, the port's name from the caller.
void report_no_port(Platform& pf) {
  report_trouble(pf, "No printer port for the pager cradle  !", "", "the station has no first printer port");
}

void report_port_unusable(Platform& pf, const PortError& e, std::string_view kind) {
  report_trouble(pf, "Cannot use the " + std::string(kind) + "  !", e.device, port_reason(e));
}

// Only half_written adds the advice to program again; otherwise that text is empty.
void report_port_failed(Platform& pf, const PortError& e, std::string_view kind, bool half_written) {
  report_trouble(pf, "The " + std::string(kind) + " failed during transfer  !", e.device, port_reason(e),
                 half_written ? "the pager may be half written: program it again" : "");
}

}  // namespace qm
