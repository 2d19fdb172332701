// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Someone outside the link who wants to know how each read, verify and
// programming run ended (the programming log). The operations tell it
// without changing anything they show.

#include "image/station.h"

namespace qm {

enum class LinkOperation { read, verify, program };
// As the screen said it.
enum class LinkResult { complete, failure, refused, empty_cradle, port_failed };

class LinkObserver {
 public:
  virtual ~LinkObserver() = default;
  // After the operation's own messages and key wait, with old_16 and the
  // working image as it left them.
  virtual void link_done(const Station& st, LinkOperation op, LinkResult result) = 0;
  // Once per main-loop pass, after the main screen and any completion
  // notice: where the observer may tell the agent about trouble of its own.
  virtual void after_redraw(Platform&) {}
};

// Tells the station's observer, when it has one.
inline void report_outcome(const Station& st, LinkOperation op, LinkResult result) {
  if (st.link_observer) st.link_observer->link_done(st, op, result);
}

}  // namespace qm
