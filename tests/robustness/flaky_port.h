// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The cradle's port as the robustness runs see it: everything goes through
// to the simulated pager, the port can go away a given number of writes
// into a transaction (an unplugged adapter), and a watcher sees the pager
// after every write.

#include <functional>
#include <optional>

#include "platform/cradle/printer_port.h"
#include "sim/simulated_pager.h"

namespace qm::test {

class FlakyPort : public PrinterPort {
 public:
  explicit FlakyPort(SimulatedPager& pager) : pager_(pager) {}

  // Writes that still get through in each transaction; none: it never dies.
  std::optional<long> die_after;
  std::function<void()> after_write;
  std::function<void()> on_death;  // the moment it goes away

  std::string device() const override { return pager_.device(); }
  std::optional<PortError> claim() override;
  void release() override { pager_.release(); }
  void write_data(uint8_t value) override;
  uint8_t read_status() override { return dead_ ? 0 : pager_.read_status(); }
  std::optional<PortError> fault() const override;

  bool died() const { return dead_; }
  long writes() const { return writes_; }

 private:
  SimulatedPager& pager_;
  long writes_ = 0;
  bool dead_ = false;
};

}  // namespace qm::test
