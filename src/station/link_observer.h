// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Someone who wants to know how each read, verify and programming run
// ended (the programming log, the bus trace). The station holds one; the
// pager transaction tells it without changing anything shown.

#include <optional>

#include "station/trouble.h"

namespace qm {

class Platform;
struct Station;

enum class LinkOperation { read, verify, program };
// As the screen said it; read_back_differs is a verify or programming run
// whose read-back is not the image (the log's "failure"), interrupted a
// programming run that may have left the pager half written: told live when
// the port fails once rows have gone out, and found at the next start when
// the process did not live to finish it.
enum class LinkResult { complete, read_back_differs, refused, empty_cradle, port_failed, interrupted };

class LinkObserver {
 public:
  virtual ~LinkObserver() = default;
  // Before the first row of a programming run is written: from here on
  // the pager in the cradle may be half written.
  virtual void programming_starts(const Station&) {}
  // As soon as the result is known, before any message or key wait, with
  // old_16 as the operation left it and the working image not yet stepped.
  virtual void link_done(const Station& st, LinkOperation op, LinkResult result) = 0;
  // Once per main-loop pass, after the main screen and any completion
  // notice, until it has none: the next trouble of its own to tell, taken
  // as it is told (the station waits for a key after each).
  virtual std::optional<Trouble> next_trouble() { return std::nullopt; }
  // Then, where the observer may tell the agent itself.
  virtual void after_redraw(Platform&) {}
};

}  // namespace qm
