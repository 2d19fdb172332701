// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/cradle/libftdi_chip.h"

#include "platform/cradle/ftdi_devices.h"

#include <ftdi.h>
#include <libusb.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <sys/time.h>

namespace qm {

namespace {

using std::chrono::nanoseconds;

// A transfer cancelled at a deadline has this long to come back.
constexpr auto kCancelWait = std::chrono::milliseconds(200);
// Writes still in flight at the close.
constexpr auto kCloseWait = std::chrono::seconds(1);

// Rounded up: a wait cut short of the deadline would be followed by one of
// no time at all.
timeval timeval_of(nanoseconds d) {
  auto us = std::max<int64_t>(0, std::chrono::ceil<std::chrono::microseconds>(d).count());
  return {static_cast<time_t>(us / 1'000'000), static_cast<suseconds_t>(us % 1'000'000)};
}

class Busy {
 public:
  explicit Busy(std::atomic<bool>& flag) : flag_(flag) { flag_ = true; }
  ~Busy() { flag_ = false; }

 private:
  std::atomic<bool>& flag_;
};

}  // namespace

LibftdiChip::LibftdiChip(const Clock& clock, std::string sysfs, std::string devices)
    : clock_(clock), sysfs_(std::move(sysfs)), devices_(std::move(devices)), ctx_(ftdi_new()) {
  if (!ctx_) throw std::runtime_error("cannot start libftdi");
}

LibftdiChip::~LibftdiChip() {
  close();
  ftdi_free(ctx_);
}

FtdiError LibftdiChip::failed(FtdiError::Kind kind) const { return {kind, ftdi_get_error_string(ctx_)}; }

FtdiError LibftdiChip::list(std::vector<FtdiDevice>& found) {
  std::string why;
  if (!list_ftdi_devices(found, why, sysfs_, devices_)) return {FtdiError::Kind::other, why};
  return {};
}

// The codes are those documented for ftdi_usb_open_bus_addr() and the
// ftdi_usb_open_dev() it calls (libftdi1 1.5, ftdi.c); the text is libftdi's
// own, from ftdi_get_error_string().
FtdiError LibftdiChip::open(const FtdiDevice& device) {
  close();
  Busy busy(busy_);
  ftdi_set_interface(ctx_, static_cast<ftdi_interface>(INTERFACE_A + device.interface));
  ctx_->module_detach_mode = AUTO_DETACH_SIO_MODULE;  // the kernel's serial driver lets go of it
  int rc = ftdi_usb_open_bus_addr(ctx_, static_cast<uint8_t>(device.bus), static_cast<uint8_t>(device.address));
  switch (rc) {
    case 0:
      break;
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
  // libftdi tells the chip by its bcdDevice as it opens it; the product id
  // is shared by chips of other buffers and clocks.
  int type = static_cast<int>(ctx_->type);
  type_ = type >= 0 && type < kFtdiTypeCount ? type : TYPE_R;
  if (type < 0 || type >= kFtdiTypeCount || !kFtdiChipTypes[type_].synchronous_bitbang) {
    ftdi_usb_close(ctx_);
    return {FtdiError::Kind::unsupported, std::string(kFtdiChipTypes[type_].name) + " has no synchronous bit-bang mode"};
  }
  open_ = true;
  return {};
}

// ftdi_set_latency_timer(), ftdi_set_bitmode(), ftdi_set_baudrate() and
// ftdi_tcioflush() fail with an invalid argument (not ours: the latency and
// rate are in range) or a control transfer the chip did not take, which
// on a chip just opened means it went away. A 1 ms latency timer sends the
// last samples of a stream back at once.
FtdiError LibftdiChip::start_bitbang(uint8_t outputs, int baudrate) {
  Busy busy(busy_);
  if (ftdi_set_latency_timer(ctx_, 1) < 0 || ftdi_set_bitmode(ctx_, outputs, BITMODE_SYNCBB) < 0 ||
      ftdi_set_baudrate(ctx_, baudrate) < 0 || ftdi_tcioflush(ctx_) < 0)
    return failed(FtdiError::Kind::gone);
  return {};
}

void LibftdiChip::set_read_size(size_t bytes) {
  Busy busy(busy_);
  ftdi_read_data_set_chunksize(ctx_, static_cast<unsigned>(bytes));
}

// libusb completes transfers only in its event handling: it is given the
// time left, so the thread sleeps in poll() until a packet comes instead
// of asking again at once. False once deadline has passed.
bool LibftdiChip::wait(ftdi_transfer_control* tc, nanoseconds deadline) {
  while (!tc->completed) {
    nanoseconds left = deadline - clock_.now();
    if (left <= nanoseconds(0)) return false;
    timeval tv = timeval_of(left);
    int rc = libusb_handle_events_timeout_completed(ctx_->usb_ctx, &tv, &tc->completed);
    if (rc < 0 && rc != LIBUSB_ERROR_INTERRUPTED) return false;
  }
  return true;
}

// ftdi_transfer_data_done() gives a libusb error code below zero, or -1
// for a transfer that ended without completing (unplugged, stalled): the
// transfer's own status says which, read here before libftdi frees it.
// Only ever called on a completed transfer: on one still under way it
// would poll libusb without a timeout.
FtdiError LibftdiChip::finish(ftdi_transfer_control* tc, int& done) {
  int status = tc->transfer ? tc->transfer->status : LIBUSB_TRANSFER_COMPLETED;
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
  nanoseconds deadline = clock_.now() + kCloseWait;
  for (auto it = writes_.begin(); it != writes_.end();) {
    if (!all && !it->tc->completed) {
      ++it;
      continue;
    }
    if (!wait(it->tc, deadline)) {
      timeval tv = timeval_of(kCancelWait);
      ftdi_transfer_data_cancel(it->tc, &tv);
      if (!error) error = {FtdiError::Kind::timeout, "a write did not complete"};
    } else {
      int done = 0;
      if (FtdiError e = finish(it->tc, done); e && !error) error = e;
    }
    it = writes_.erase(it);
  }
  return error;
}

FtdiError LibftdiChip::write(std::span<const uint8_t> bytes) {
  if (!open_) return {FtdiError::Kind::gone, "not open"};
  Busy busy(busy_);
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

// libftdi resubmits a read that brought only the two status bytes, which
// the chip sends every latency period while plugged in: without the
// deadline a read of samples that never come (a write that did not take)
// would wait for ever.
FtdiError LibftdiChip::read(std::span<uint8_t> into, nanoseconds within) {
  if (!open_) return {FtdiError::Kind::gone, "not open"};
  Busy busy(busy_);
  nanoseconds deadline = clock_.now() + within;
  size_t have = 0;
  while (have < into.size()) {
    ftdi_transfer_control* tc =
        ftdi_read_data_submit(ctx_, into.data() + have, static_cast<int>(into.size() - have));
    if (!tc) return failed(FtdiError::Kind::gone);
    if (!wait(tc, deadline)) {
      timeval tv = timeval_of(kCancelWait);
      ftdi_transfer_data_cancel(tc, &tv);
      return {FtdiError::Kind::timeout, "no samples came back within " +
                                            std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(within).count()) +
                                            " ms"};
    }
    int got = 0;
    if (FtdiError e = finish(tc, got)) return e;
    have += static_cast<size_t>(got);
  }
  return reap(false);
}

void LibftdiChip::let_go() {
  reap(true);
  ftdi_set_bitmode(ctx_, 0, BITMODE_RESET);
  ftdi_usb_close(ctx_);
  open_ = false;
}

void LibftdiChip::close() {
  if (!open_) return;
  Busy busy(busy_);
  let_go();
}

// A terminating signal at the main screen finds the station waiting for a
// key, outside libftdi: libusb's calls are then safe in practice (no lock
// of its own is held), though not by POSIX's list. Inside libftdi they are
// not, and the chip is left to the kernel.
bool LibftdiChip::close_in_signal() {
  if (!open_) return true;
  if (busy_) return false;
  busy_ = true;
  let_go();
  return true;
}

}  // namespace qm
