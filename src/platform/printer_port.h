// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The two registers of a printer port that the pager cable uses, with the
// claim and release that a shared Linux port needs around each transaction.

#include <cstdint>
#include <optional>
#include <string>

namespace qm {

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
};

class PrinterPort {
 public:
  virtual ~PrinterPort() = default;
  virtual std::string device() const = 0;
  // Opens the port on first use and claims it for one transaction.
  virtual std::optional<PortError> claim() = 0;
  virtual void release() = 0;
  virtual void write_data(uint8_t value) = 0;
  virtual uint8_t read_status() = 0;
  // The first failure since the last claim (a port that went away mid-transfer).
  virtual std::optional<PortError> fault() const = 0;
};

}  // namespace qm
