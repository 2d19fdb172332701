// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A printer port that cannot be opened where the dealer meant the USB
// adapter: no printer port at all with an adapter plugged in, the serial
// driver's node of the adapter (/dev/ttyUSB0), or "usb" typed in capitals.
// The advice then says how to reach the adapter instead of how to load
// ppdev.

#include <optional>
#include <string>

#include "platform/cradle_port.h"

namespace qm {

// port: as --port gave it; error: why the printer port could not be used;
// adapter_plugged: an FTDI adapter is on the USB.
std::optional<std::string> usb_adapter_hint(const std::string& port, const PortError& error, bool adapter_plugged);

}  // namespace qm
