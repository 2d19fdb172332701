#include "link/pager_link.h"

namespace qm {

// Placeholders until the pager link lands.
void getepr(Station&) {}
void getepr1(Station&) {}
void outepr(Station&) {}

}  // namespace qm
