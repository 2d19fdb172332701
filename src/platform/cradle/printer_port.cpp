// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/cradle/printer_port.h"

#include "platform/platform.h"

namespace qm {

// set_lines has already written the register, so only waiting remains.
void PrinterPort::hold(unsigned ms, Platform& host) { host.delay(ms); }

}  // namespace qm
