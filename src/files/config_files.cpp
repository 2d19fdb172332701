#include "files/config_files.h"

namespace qm {

// Placeholders until configuration files land.
void wrfile(Station&) {}
void refile(Station&) {}

}  // namespace qm
