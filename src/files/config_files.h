#pragma once
// Saving and loading the configuration block.

#include "files/file_access.h"
#include "image/station.h"

namespace qm {

void wrfile(Station& st);  // F4
void refile(Station& st);  // F5

// The same, on a given disk (tests pass one that fails).
void wrfile(Station& st, FileAccess& files);
void refile(Station& st, FileAccess& files);

}  // namespace qm
