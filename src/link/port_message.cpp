// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/port_message.h"

#include <string>
#include <string_view>

#include "platform/error_text.h"

namespace qm {

std::string port_reason(const PortError& e) {
  if (!e.advice.empty()) return e.advice;
  // With error 0 there is no system error to look up, so the reason is returned even when empty.
  if (!e.reason.empty() || e.error == 0) return e.reason;
  return error_text(e.error);
}

std::string port_trouble_line(const PortError& e) {
  std::string words = !e.reason.empty() || e.error == 0 ? e.reason : error_text(e.error);
  if (words.empty()) return e.device + ": " + e.advice;
  // Device "P1", words "busy" and advice "retry" give "P1: busy (retry)".
  return e.device + ": " + words + (e.advice.empty() ? "" : " (" + e.advice + ")");
}

}  // namespace qm
