// SPDX-License-Identifier: GPL-2.0-or-later
#include "control/tst_key.h"

#include "control/grid.h"
#include "control/key_handlers.h"
#include "ui/toolkit/attributes.h"
#include "ui/toolkit/border.h"
#include "ui/help_texts.h"
#include "ui/menu_items.h"

namespace qm {

void tst_key(Station& st) {
  Platform& pf = st.pf;
  draw_border(pf, 4, 75, 17, 23);
  const MenuItem& item = menu_item(current_item(st));
  show_help(pf, item.code);
  pf.textattr(colour::kNotice);
  pf.gotoxy(item.place.x, item.place.y);
  // The key read blocks until a key comes; no need to spin on the key test.
  int key = pf.read_key();
  if (key == key::kEnter)
    item.edit(st, item);
  else
    key_handler(st.X1)(st, key);
}

}  // namespace qm
