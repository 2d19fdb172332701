// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/libftdi_chip.h"

#include <ftdi.h>
#include <libusb.h>

#include <stdexcept>
#include <string>

namespace qm {

LibftdiChip::LibftdiChip() : ctx_(ftdi_new()) {
  if (!ctx_) throw std::runtime_error("cannot start libftdi");
}

// close() has to come first, because the remaining writes and the mode reset still go through
// ctx_.
LibftdiChip::~LibftdiChip() {
  close();
  ftdi_free(ctx_);
}

FtdiError LibftdiChip::failed(FtdiError::Kind kind) const { return {kind, ftdi_get_error_string(ctx_)}; }

FtdiError LibftdiChip::list(std::vector<FtdiDevice>& found) {
  found.clear();
  for (const FtdiModel& model : kFtdiModels) {
    ftdi_device_list* devices = nullptr;
    int n = ftdi_usb_find_all(ctx_, &devices, model.vid, model.pid);
    if (n < 0) return failed(FtdiError::Kind::other);
    for (ftdi_device_list* d = devices; d; d = d->next) {
      FtdiDevice dev;
      dev.model = &model;
      // The bus number and address are copied out because ftdi_list_free() drops the device
      // references; open() finds the device again by these two numbers.
      dev.bus = libusb_get_bus_number(d->dev);
      dev.address = libusb_get_device_address(d->dev);
      char serial[128] = {};
      // Reading the serial opens the device; one this user may not open is
      // listed without it, and the open says why.
      if (ftdi_usb_get_strings(ctx_, d->dev, nullptr, 0, nullptr, 0, serial, sizeof serial) == 0) dev.serial = serial;
      found.push_back(dev);
    }
    ftdi_list_free(&devices);
  }
  return {};
}

FtdiError LibftdiChip::open(const FtdiDevice& device) {
  // A device still open is given up first. open_ turns true only on success, so after a failed
  // open write() and read() answer "not open".
  close();
  ftdi_set_interface(ctx_, INTERFACE_A);
  ctx_->module_detach_mode = AUTO_DETACH_SIO_MODULE;  // the kernel's serial driver lets go of it
  int rc = ftdi_usb_open_bus_addr(ctx_, static_cast<uint8_t>(device.bus), static_cast<uint8_t>(device.address));
  switch (rc) {
    case 0:
      open_ = true;
      return {};
    case -3:
      return failed(FtdiError::Kind::gone);
    case -4:
      return failed(FtdiError::Kind::access);  // libusb_open() failed: the device node's permissions
    case -5:
      return failed(FtdiError::Kind::detach);  // claiming it failed: the serial driver kept it
    default:
      return failed(FtdiError::Kind::other);
  }
}

FtdiError LibftdiChip::start_bitbang(uint8_t outputs, int baudrate) {
  // The chain stops at the first call that fails. Synchronous bit-bang returns one sample for each
  // byte written, so the flush comes last: a stale byte left in the buffers would shift later
  // samples against their writes.
  if (ftdi_set_latency_timer(ctx_, 1) < 0 || ftdi_set_bitmode(ctx_, outputs, BITMODE_SYNCBB) < 0 ||
      ftdi_set_baudrate(ctx_, baudrate) < 0 || ftdi_tcioflush(ctx_) < 0)
    return failed(FtdiError::Kind::gone);
  return {};
}

// Completed writes are let go; with all, every one is waited for.
FtdiError LibftdiChip::reap(bool all) {
  FtdiError error;
  for (auto it = writes_.begin(); it != writes_.end();) {
    if (!all && !it->tc->completed) {
      ++it;
      continue;
    }
    // ftdi_transfer_data_done() waits for the transfer and frees it, so the entry is erased at
    // once and not passed in twice. A failure does not end the loop: the first error is kept and
    // the other writes are still collected.
    if (ftdi_transfer_data_done(it->tc) < 0 && !error) error = failed(FtdiError::Kind::gone);
    it = writes_.erase(it);
  }
  return error;
}

FtdiError LibftdiChip::write(std::span<const uint8_t> bytes) {
  if (!open_) return {FtdiError::Kind::gone, "not open"};
  if (FtdiError e = reap(false)) return e;
  // The transfer goes on reading its buffer after this call returns, so the bytes are copied into
  // an entry that stays in writes_ until reap() erases it.
  Write& w = writes_.emplace_back();
  w.bytes.assign(bytes.begin(), bytes.end());
  w.tc = ftdi_write_data_submit(ctx_, w.bytes.data(), static_cast<int>(w.bytes.size()));
  if (!w.tc) {
    writes_.pop_back();
    return failed(FtdiError::Kind::gone);
  }
  return {};
}

FtdiError LibftdiChip::read(std::span<uint8_t> into) {
  if (!open_) return {FtdiError::Kind::gone, "not open"};
  size_t have = 0;
  // A transfer may bring fewer bytes than asked for: with 100 wanted and 62 received, the next one
  // asks for 38 at offset 62. Zero bytes end the loop as a timeout.
  while (have < into.size()) {
    ftdi_transfer_control* tc =
        ftdi_read_data_submit(ctx_, into.data() + have, static_cast<int>(into.size() - have));
    if (!tc) return failed(FtdiError::Kind::gone);
    int got = ftdi_transfer_data_done(tc);
    if (got < 0) return failed(FtdiError::Kind::gone);
    if (got == 0) return {FtdiError::Kind::timeout, "no samples came back"};
    have += static_cast<size_t>(got);
  }
  return reap(false);
}

void LibftdiChip::close() {
  if (!open_) return;
  // Writes under way must finish while the device is still open. Their error is dropped, since
  // closing goes ahead either way.
  reap(true);
  ftdi_set_bitmode(ctx_, 0, BITMODE_RESET);
  ftdi_usb_close(ctx_);
  open_ = false;
}

}  // namespace qm
