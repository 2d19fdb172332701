// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The kinds of cradle port, one row each, in the manner of avrdude's
// programmer table: how the command line names it, how it opens, where its
// pins carry the cable's lines. Each port names itself (device(): the
// window title, the log, the trace and the messages all take that name)
// and gives its own advice when it cannot be used.

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "cli/options.h"
#include "platform/cradle/port_kinds.h"
#include "platform/cradle_port.h"
#include "platform/platform.h"

namespace qm {

struct CradlePortKind {
  const PortKind* kind;  // its name, help and wiring
  // True when the options choose this kind.
  bool (*chosen)(const Options& opts);
  std::unique_ptr<CradlePort> (*open)(const Options& opts, Platform& pf);
};

// The kind the options choose: sim, usb, else ppdev.
const CradlePortKind& chosen_port_kind(const Options& opts);

// A cradle of the production commands: the port -p names, or (sim given)
// a simulated cradle that holds a pager while its file exists, each pager
// acting out the --fault word given for it (checked already).
std::unique_ptr<CradlePort> open_production_cradle(const std::string& port, const std::string& sim,
                                                   const std::string& fault, Platform& pf);

}  // namespace qm
