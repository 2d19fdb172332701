// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What must hold of the working block and the screen whatever the agent
// types: the checks of the key storm and the fuzz runs. Each check returns
// what it found wrong, or an empty string. No GoogleTest here, so a fuzz
// target can use them too.

#include <array>
#include <cstdint>
#include <string>

#include "image/block.h"
#include "platform/console.h"
#include "station/station.h"

namespace qm::test {

// 1 for every bit of the block that only an accepted pager read or file
// load may change: the pager settings the station carries without showing
// them, the row spares, the fields no editor touches (character table, its
// ideograph bit, agent code) and everything from byte 64 on.
const WorkingBlock& carried_bits();

// Carried bits of `now` that differ from `before`.
std::string carried_bits_changed(const WorkingBlock& before, const WorkingBlock& now);

// The capcodes, their enables, display and type letters, the agent and
// password digits and the increase switches read back from the screen as
// the image and the station hold them.
std::string screen_values_differ(const Console& con, const Station& st);

// At an item wait: the values as above, and the text cursor on the value of
// the item under the grid cursor.
std::string screen_differs_from_image(const Console& con, const Station& st);

}  // namespace qm::test
