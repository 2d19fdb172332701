#include "control/tst_key.h"

#include "control/grid.h"
#include "control/key_handlers.h"
#include "ui/attributes.h"
#include "ui/capcode_editors.h"
#include "ui/get.h"
#include "ui/help_texts.h"
#include "ui/option_editors.h"
#include "ui/screen_layout.h"

namespace qm {

void tst_key(Station& st) {
  Platform& pf = st.pf;
  draw_border(pf, 4, 75, 17, 23);
  int item = current_item(st);
  show_help(pf, item);
  pf.textattr(colour::kNotice);
  Place place = item_place(item);
  pf.gotoxy(place.x, place.y);
  // The key read blocks until a key comes; no need to spin on the key test.
  int key = pf.read_key();
  if (key == key::kEnter) {
    if (item < kFirstOptionItem)
      edit_capcode_item(st, item);
    else
      edit_option_item(st, item);
  } else {
    key_handler(st.X1)(st, key);
  }
}

}  // namespace qm
