#pragma once
// The editors behind item codes 25..34: nine steppers, one ENTER one step,
// and the pager password code.

#include "image/station.h"

namespace qm {

// The ENTER branch of option item 25..34.
void edit_option_item(Station& st, int item);

}  // namespace qm
