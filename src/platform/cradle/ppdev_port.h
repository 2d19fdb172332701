// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A real printer port through Linux ppdev (/dev/parportN): opened on first
// use, held exclusively, claimed for one transaction at a time.

#include <optional>
#include <string>

#include "platform/cradle/printer_port.h"

namespace qm {

class PpdevPort : public PrinterPort {
 public:
  explicit PpdevPort(std::string device);
  ~PpdevPort() override;
  PpdevPort(const PpdevPort&) = delete;
  PpdevPort& operator=(const PpdevPort&) = delete;

  std::string device() const override { return device_; }
  std::optional<PortError> claim() override;
  void release() override;
  void write_data(uint8_t value) override;
  uint8_t read_status() override;
  std::optional<PortError> fault() const override { return fault_; }

 private:
  PortError error_from_errno(PortError::Step step, const char* doing, int err) const;
  void close_device();

  std::string device_;
  int fd_ = -1;
  bool claimed_ = false;
  std::optional<PortError> fault_;
};

}  // namespace qm
