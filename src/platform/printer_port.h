#pragma once
// The two registers of a printer port that the pager cable uses, with the
// claim and release that a shared Linux port needs around each transaction.

#include <cstdint>
#include <optional>
#include <string>

namespace qm {

struct PortError {
  std::string device;
  std::string reason;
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
