// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/agent_check.h"

#include "image/fields.h"

namespace qm {

namespace {
constexpr int kAgentByte = field::agent_code.byte;
constexpr int kLogoByte = field::power_up_logo.byte;
}  // namespace

bool pager_accepted(const ReadBack& old_16, uint8_t agent) {
  uint8_t code = old_16[kAgentByte];
  return code == agent || code == 0;
}

// A read with both bytes 0xFF also fails pager_accepted for an agent code other than 0xFF, so
// refusal() asks here which message fits.
bool nothing_in_cradle(const ReadBack& old_16) { return old_16[kAgentByte] == 0xFF && old_16[kLogoByte] == 0xFF; }

}  // namespace qm
