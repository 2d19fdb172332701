// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The FTDI chip interface over libftdi1: the only file that sees <ftdi.h>.

#include <atomic>
#include <deque>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/cradle/ftdi_chip.h"
#include "platform/cradle/ftdi_devices.h"

struct ftdi_context;
struct ftdi_transfer_control;
struct libusb_transfer;

namespace qm {

class LibftdiChip : public FtdiChip {
 public:
  // Deadlines are kept on clock. The adapters are listed from sysfs (the
  // serial needs no open, so an adapter this user may not open is still
  // told apart), their access from their device nodes under devices.
  explicit LibftdiChip(const Clock& clock, std::string sysfs = kSysfsUsbDevices, std::string devices = kUsbDeviceNodes);
  ~LibftdiChip() override;
  LibftdiChip(const LibftdiChip&) = delete;
  LibftdiChip& operator=(const LibftdiChip&) = delete;

  FtdiError list(std::vector<FtdiDevice>& found) override;
  FtdiError open(const FtdiDevice& device) override;
  const FtdiChipType& type() const override { return kFtdiChipTypes[type_]; }
  FtdiError start_bitbang(uint8_t outputs, int baudrate) override;
  void set_read_size(size_t bytes) override;
  FtdiError write(std::span<const uint8_t> bytes) override;
  FtdiError read(std::span<uint8_t> into, std::chrono::nanoseconds within) override;
  size_t ready() const override { return arrived_.size(); }
  uint64_t gaps() const override { return gaps_; }
  void close() override;
  bool close_in_signal() override;

 private:
  struct Write {
    ftdi_transfer_control* tc;
    std::vector<uint8_t> bytes;  // libftdi sends from it until the transfer is done
  };
  // One of the read transfers kept in flight while samples are owed, on
  // libusb directly as libftdi's own streaming does (its read calls share
  // one buffer per context and allow one read at a time).
  struct Reader {
    LibftdiChip* chip = nullptr;
    libusb_transfer* transfer = nullptr;
    std::vector<uint8_t> buffer;
    bool busy = false;
  };
  static void read_done(libusb_transfer* transfer);
  void took(const uint8_t* data, int length);
  void keep_reading();
  void stop_reading();
  FtdiError failed(FtdiError::Kind kind) const;
  bool wait(ftdi_transfer_control* tc, std::chrono::nanoseconds deadline);
  FtdiError finish(ftdi_transfer_control* tc, int& done);
  FtdiError reap(bool all);
  void let_go();

  const Clock& clock_;
  std::string sysfs_, devices_;
  ftdi_context* ctx_ = nullptr;
  bool open_ = false;
  int type_ = 3;
  std::list<Write> writes_;
  std::vector<std::unique_ptr<Reader>> readers_;
  std::deque<uint8_t> arrived_;  // samples in, not yet read
  uint64_t owed_ = 0;            // samples of bytes written, not yet in
  uint64_t gaps_ = 0;
  size_t read_size_ = 4096;
  bool stopping_ = false;
  bool reading_ = false;  // read transfers out for samples owed
  FtdiError read_error_;
  int progress_ = 0;  // a read transfer came back
  // Inside libftdi or libusb: a signal handler must not enter them then.
  std::atomic<bool> busy_{false};
};

}  // namespace qm
