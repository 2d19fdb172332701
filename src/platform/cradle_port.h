// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The seam between the bus and the cradle's port. The bus hands each
// transaction over as steps (set the lines, hold them, sample the data line)
// and the port paces them, as i2c-algo-bit leaves pacing to its adapter: a
// printer port performs each step at once with the host clock, a USB
// bit-bang adapter streams them with its own. The lines are given as the
// printer port's data register would hold them and sampled as its status
// register shows them; platform/cradle_cable.h says which pin carries which.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace qm {

class Platform;

// Who may open a device that refused this user.
struct DeviceAccess {
  std::string owner;  // user name
  std::string group;  // group name
  bool group_may_write = false;
};

// What went wrong, as the port knows it; the station turns it into advice.
struct PortError {
  enum class Step { open, claim, transfer };
  std::string device;
  std::string reason;  // the port's own words, used when error says no more
  int error = 0;       // the system's error number, when one came
  Step step = Step::open;
  std::optional<DeviceAccess> access = std::nullopt;  // filled when permission was denied
  bool printer_driver_loaded = false;  // filled when the claim was refused
  // What the agent can do about it, in the words of the kind of port that
  // failed; empty where the port has nothing to add.
  std::string advice = {};
};

class CradlePort {
 public:
  virtual ~CradlePort() = default;
  virtual std::string device() const = 0;
  // The kind of port as the agent knows it, for the message titles.
  virtual std::string kind() const { return "printer port"; }
  // What a meter reads on an output pin set high, once claimed.
  virtual std::string high_level() const { return "about 5 V (a printer port's own: 2.4 V or more)"; }
  // Opens the port on first use and claims it for one transaction.
  virtual std::optional<PortError> claim() = 0;
  virtual void release() = 0;
  // The same from a signal handler, with async-signal-safe calls only; a
  // port that cannot release that way leaves it to the process's end.
  virtual void release_in_signal() { release(); }
  // At the station's end (std::exit runs no destructor): released, and a
  // device that keeps a state of its own (a USB adapter's pins) let go.
  virtual void let_go() { release(); }

  // The lines stand at this data-register value from now on.
  virtual void set_lines(uint8_t value) = 0;
  // They stay as they are for at least ms. A port paced by the host clock
  // waits through host, which shows the screen first.
  virtual void hold(unsigned ms, Platform& host) = 0;
  // The status register as it stands after the steps so far. It is there
  // once flush() returns: a port that streams has it only with a later read.
  virtual void sample(uint8_t& status) = 0;
  // Every step so far is done and every sample in.
  virtual void flush(Platform& host) = 0;

  // When the lines set next will stand, on the port's own clock (for the
  // trace: a streaming port runs ahead of the host).
  virtual std::chrono::nanoseconds line_time(std::chrono::nanoseconds host_now) const = 0;

  // The first failure since the last claim (a port that went away mid-transfer).
  virtual std::optional<PortError> fault() const = 0;
};

}  // namespace qm
