// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A port's trouble in words: the agent's advice for the station's message
// area, one line for a command's output.

#include <string>
#include <string_view>

#include "platform/cradle_port.h"

namespace qm {

// The reason as the agent can act on it: the port's own advice where it
// has some, else its words.
std::string port_reason(const PortError& e);
// The same on one line for a command's output: the device, the port's words
// and its advice.
std::string port_trouble_line(const PortError& e);

// A data line still low after the bus has clocked the pager free: the
// cradle or the port holds it, and a read would see a pager of zeros.
inline constexpr std::string_view kDataLineHeldLow = "the data line is held low";

}  // namespace qm
