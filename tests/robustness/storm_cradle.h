// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The cradle the storm runs against, on either kind of port: the simulated
// pager behind a printer port, or on the pins of a simulated USB adapter.
// Either can go away a given number of line changes into a transaction (an
// unplugged adapter, back at the next transaction), and a watcher sees the
// pager after each change of the lines.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/cradle_port.h"
#include "platform/file_system.h"
#include "sim/simulated_pager.h"

namespace qm::test {

class StormCradle {
 public:
  virtual ~StormCradle() = default;
  virtual CradlePort& port() = 0;
  virtual SimulatedPager& pager() = 0;
  // Line changes that still get through in each transaction; none: it never dies.
  virtual void die_after(std::optional<long> changes) = 0;
  // Line changes the pager saw in this transaction.
  virtual long writes() const = 0;
  // The result message of a port that went away mid-transfer.
  virtual std::string failed_message() const = 0;

  std::function<void()> after_write;
  std::function<void()> on_death;  // the moment it goes away
};

enum class StormPort { printer, usb };
std::unique_ptr<StormCradle> make_storm_cradle(StormPort kind, Clock& clock, std::string pager_file,
                                               FileSystem& files);

}  // namespace qm::test
