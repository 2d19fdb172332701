// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/port_message.h"

#include <string>
#include <string_view>

#include "platform/error_text.h"
#include "ui/trouble_message.h"

namespace qm {

// Turns a PortError into words for the agent and passes them to report_trouble. Advice wins over
// the reason, and the error number is looked up only when the port gave neither. With error 0 the
// reason is returned even if empty.
std::string port_reason(const PortError& e) {
  if (!e.advice.empty()) return e.advice;
  if (!e.reason.empty() || e.error == 0) return e.reason;
  return error_text(e.error);
}

std::string port_trouble_line(const PortError& e) {
  std::string words = !e.reason.empty() || e.error == 0 ? e.reason : error_text(e.error);
  // Device "lp0", reason "busy" and advice "close it" give "lp0: busy (close it)"; without any
  // words the advice follows the colon unbracketed.
  if (words.empty()) return e.device + ": " + e.advice;
  return e.device + ": " + words + (e.advice.empty() ? "" : " (" + e.advice + ")");
}

void report_no_port(Platform& pf) {
  report_trouble(pf, "No printer port for the pager cradle  !", "", "the station has no first printer port");
}

void report_port_unusable(Platform& pf, const PortError& e, std::string_view kind) {
  report_trouble(pf, "Cannot use the " + std::string(kind) + "  !", e.device, port_reason(e));
}

void report_port_failed(Platform& pf, const PortError& e, std::string_view kind, bool half_written) {
  report_trouble(pf, "The " + std::string(kind) + " failed during transfer  !", e.device, port_reason(e),
                 half_written ? "the pager may be half written: program it again" : "");
}

}  // namespace qm
