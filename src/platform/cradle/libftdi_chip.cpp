// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/cradle/libftdi_chip.h"

#include <ftdi.h>
#include <libusb.h>

#include <stdexcept>
#include <sys/time.h>
#include <string>

namespace qm {

LibftdiChip::LibftdiChip() : ctx_(ftdi_new()) {
  if (!ctx_) throw std::runtime_error("cannot start libftdi");
}

LibftdiChip::~LibftdiChip() {
  close();
  ftdi_free(ctx_);
}

FtdiError LibftdiChip::failed(FtdiError::Kind kind) const { return {kind, ftdi_get_error_string(ctx_)}; }

FtdiError LibftdiChip::list(std::vector<FtdiDevice>& found) {
  found.clear();
  for (const FtdiModel& model : kFtdiModels) {
    ftdi_device_list* devices = nullptr;
    // Documented: -3 out of memory, -5 and -6 libusb could not list the devices.
    int n = ftdi_usb_find_all(ctx_, &devices, model.vid, model.pid);
    if (n < 0) return failed(FtdiError::Kind::other);
    for (ftdi_device_list* d = devices; d; d = d->next) {
      FtdiDevice dev;
      dev.model = &model;
      dev.bus = libusb_get_bus_number(d->dev);
      dev.address = libusb_get_device_address(d->dev);
      char serial[128] = {};
      // Reading the serial opens the device (-4, "unable to open device",
      // where this user may not): such a one is listed without it, and the
      // open says why.
      if (ftdi_usb_get_strings(ctx_, d->dev, nullptr, 0, nullptr, 0, serial, sizeof serial) == 0) dev.serial = serial;
      found.push_back(dev);
    }
    ftdi_list_free(&devices);
  }
  return {};
}

// The codes are those documented for ftdi_usb_open_bus_addr() and the
// ftdi_usb_open_dev() it calls (libftdi1 1.5, ftdi.c); the text is libftdi's
// own, from ftdi_get_error_string().
FtdiError LibftdiChip::open(const FtdiDevice& device) {
  close();
  ftdi_set_interface(ctx_, INTERFACE_A);
  ctx_->module_detach_mode = AUTO_DETACH_SIO_MODULE;  // the kernel's serial driver lets go of it
  int rc = ftdi_usb_open_bus_addr(ctx_, static_cast<uint8_t>(device.bus), static_cast<uint8_t>(device.address));
  switch (rc) {
    case 0:
      open_ = true;
      return {};
    case -3:  // "usb device not found" (or its configuration could not be set)
      return failed(FtdiError::Kind::gone);
    case -4:  // "unable to open device": libusb_open() failed, on Linux the device node's permissions
      return failed(FtdiError::Kind::access);
    case -5:  // "unable to claim device": another program, or a driver, holds the interface
      return failed(FtdiError::Kind::busy);
    case -8:  // "inappropriate permissions on device!": the serial driver's detach was refused, and it holds the chip
    case -11:  // "libusb_detach_kernel_driver() failed"
      return failed(FtdiError::Kind::detach);
    default:  // -6 reset, -7 baud rate, -9/-10/-12 descriptors and device list
      return failed(FtdiError::Kind::other);
  }
}

// ftdi_set_latency_timer(), ftdi_set_bitmode(), ftdi_set_baudrate() and
// ftdi_tcioflush() fail with an invalid argument (not ours: the latency and
// rate are in range) or a control transfer the chip did not take, which
// on a chip just opened means it went away.
FtdiError LibftdiChip::start_bitbang(uint8_t outputs, int baudrate) {
  if (ftdi_set_latency_timer(ctx_, 1) < 0 || ftdi_set_bitmode(ctx_, outputs, BITMODE_SYNCBB) < 0 ||
      ftdi_set_baudrate(ctx_, baudrate) < 0 || ftdi_tcioflush(ctx_) < 0)
    return failed(FtdiError::Kind::gone);
  return {};
}

// ftdi_transfer_data_done() gives a libusb error code below zero, or -1
// for a transfer that ended without completing (unplugged, timed out,
// stalled): the transfer's own status says which, read here before libftdi
// frees it.
FtdiError LibftdiChip::finish(ftdi_transfer_control* tc, int& done) {
  timeval now{0, 0};
  while (!tc->completed) {
    int rc = libusb_handle_events_timeout_completed(ctx_->usb_ctx, &now, &tc->completed);
    if (rc < 0 && rc != LIBUSB_ERROR_INTERRUPTED) break;  // libftdi cancels it and says so
  }
  int status = tc->completed && tc->transfer ? tc->transfer->status : LIBUSB_TRANSFER_COMPLETED;
  done = ftdi_transfer_data_done(tc);
  if (done >= 0) return {};
  if (done < -1 || status == LIBUSB_TRANSFER_COMPLETED) {
    FtdiError::Kind kind = done == LIBUSB_ERROR_NO_DEVICE ? FtdiError::Kind::gone
                           : done == LIBUSB_ERROR_TIMEOUT ? FtdiError::Kind::timeout
                                                          : FtdiError::Kind::other;
    return {kind, libusb_error_name(done)};
  }
  switch (status) {
    case LIBUSB_TRANSFER_NO_DEVICE: return {FtdiError::Kind::gone, "USB device gone (LIBUSB_TRANSFER_NO_DEVICE)"};
    case LIBUSB_TRANSFER_TIMED_OUT: return {FtdiError::Kind::timeout, "USB transfer timed out (LIBUSB_TRANSFER_TIMED_OUT)"};
    default: return {FtdiError::Kind::other, std::string("USB transfer failed: ") + libusb_error_name(LIBUSB_ERROR_IO)};
  }
}

// Completed writes are let go; with all, every one is waited for.
FtdiError LibftdiChip::reap(bool all) {
  FtdiError error;
  for (auto it = writes_.begin(); it != writes_.end();) {
    if (!all && !it->tc->completed) {
      ++it;
      continue;
    }
    int done = 0;
    if (FtdiError e = finish(it->tc, done); e && !error) error = e;
    it = writes_.erase(it);
  }
  return error;
}

FtdiError LibftdiChip::write(std::span<const uint8_t> bytes) {
  if (!open_) return {FtdiError::Kind::gone, "not open"};
  if (FtdiError e = reap(false)) return e;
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
  while (have < into.size()) {
    ftdi_transfer_control* tc =
        ftdi_read_data_submit(ctx_, into.data() + have, static_cast<int>(into.size() - have));
    if (!tc) return failed(FtdiError::Kind::gone);
    int got = 0;
    if (FtdiError e = finish(tc, got)) return e;
    if (got == 0) return {FtdiError::Kind::timeout, "no samples came back"};
    have += static_cast<size_t>(got);
  }
  return reap(false);
}

void LibftdiChip::close() {
  if (!open_) return;
  reap(true);
  ftdi_set_bitmode(ctx_, 0, BITMODE_RESET);
  ftdi_usb_close(ctx_);
  open_ = false;
}

}  // namespace qm
