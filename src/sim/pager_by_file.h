// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A simulated cradle that a pager is put into and taken out of, for the
// production commands: the cradle holds a pager while its file exists
// (an empty file is a factory-fresh pager), and is empty while it does not.
// Taking a pager out is removing the file; putting the next one in is
// making it again (touch FILE, or copying a pager file there). A file
// removed or replaced while rows go out is a pager taken out mid-write: the
// rest of the rows find no pager, as on a real cradle.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/cradle/printer_port.h"
#include "platform/file_system.h"
#include "sim/cradle_fault.h"
#include "sim/simulated_pager.h"

namespace qm {

class PagerByFile : public PrinterPort {
 public:
  // fault: acted out by every pager put in (--fault).
  PagerByFile(const Clock& clock, std::string file, FileSystem& files, CradleFault fault = {});

  std::string device() const override { return "sim:" + file_; }
  std::optional<PortError> claim() override;
  void release() override;
  void write_data(uint8_t value) override { pager_->write_data(value); }
  uint8_t read_status() override { return pager_->read_status(); }
  std::optional<PortError> fault() const override { return pager_->fault(); }

 private:
  std::optional<uint64_t> named_inode();
  void put_in(bool present);  // a new pager, or an empty cradle

  const Clock& clock_;
  std::string file_;
  FileSystem& fs_;
  CradleFault fault_;
  std::unique_ptr<SimulatedPager> pager_;
  bool present_ = false;
  std::optional<uint64_t> inode_;  // the file as the pager left it at the last release
};

}  // namespace qm
