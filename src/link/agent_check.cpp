// SPDX-License-Identifier: GPL-2.0-or-later
#include "link/agent_check.h"

#include "image/fields.h"
#include "ui/beeps.h"
#include "ui/message_area.h"
#include "ui/message_rows.h"

namespace qm {

namespace {
constexpr int kAgentByte = field::agent_code.byte;
constexpr int kLogoByte = field::power_up_logo.byte;
constexpr int kProgressWidth = 64;  // also covers the progress box
}  // namespace

bool pager_accepted(const ReadBack& old_16, uint8_t agent) {
  uint8_t code = old_16[kAgentByte];
  return code == agent || code == 0;
}

bool nothing_in_cradle(const ReadBack& old_16) { return old_16[kAgentByte] == 0xFF && old_16[kLogoByte] == 0xFF; }

void refuse_pager(Platform& pf, const ReadBack& old_16) {
  err_sound(pf);
  bool nothing_there = nothing_in_cradle(old_16);
  five_lines(pf, kProgressWidth,
             {nothing_there ? "Pager is not in proper position  !" : "AGENT'S PASS WORDS ERROR   !", kResultColumn},
             {kPressAnyKey, kResultColumn});
  pf.getch();
}

}  // namespace qm
