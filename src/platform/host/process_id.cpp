// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/process_id.h"

#include <unistd.h>

namespace qm {

uint32_t process_id() { return static_cast<uint32_t>(::getpid()); }

}  // namespace qm
