// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What the key reader needs of the screen the keys are typed at.

namespace qm {

class KeyScreen {
 public:
  // While a key read waits: draws again what a resize or a resume lost.
  virtual void redraw_if_lost() = 0;
  // False while the screen cannot show the station (the size notice):
  // keys do not reach it then.
  virtual bool takes_keys() const = 0;

 protected:
  ~KeyScreen() = default;
};

}  // namespace qm
