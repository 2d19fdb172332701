#pragma once
// Saving and loading the configuration block.

#include "image/station.h"

namespace qm {

void wrfile(Station& st);  // F4
void refile(Station& st);  // F5

}  // namespace qm
