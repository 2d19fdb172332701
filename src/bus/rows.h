// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The pager's memory over the bus: 8 rows of 6 bytes, row r at address
// r * 8, reached through registers 0x00 (transfer mode), 0x07 (row address)
// and 0x0A (row data).

#include <functional>

#include "bus/bus.h"
#include "image/block.h"
#include "image/fields.h"
#include "image/pager_registers.h"

namespace qm {

// Fills old_16[8r] .. old_16[8r + 5] from pager row r, by the next settle();
// only the first bytes of it where fewer are asked for.
void row_read(Bus& bus, ReadBack& old_16, int r, int bytes = kPagerRowBytes);
// Sends bytes 8r .. 8r + 5 of the image to pager row r.
void row_write(Bus& bus, ConstBytes old_12, int r);

// Called before each row, for the progress marks.
using RowHook = std::function<void(int row)>;

// A lone startw, then every row in order; the read settles at its end.
// Both stop early once the port has failed: the rest would only wait on a
// dead line.
void pager_read(Bus& bus, ReadBack& old_16, const RowHook& before_row = {});
void pager_write(Bus& bus, ConstBytes old_12, const RowHook& before_row = {});

// Bytes of the pager part (bytes 0..5 of each row) at which a and b differ.
int pager_part_differences(ConstBytes a, ConstBytes b);

}  // namespace qm
