// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/cradle/libftdi_chip.h"

#include "platform/cradle/ftdi_devices.h"

#include <ftdi.h>
#include <libusb.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <sys/time.h>

namespace qm {

namespace {

using std::chrono::nanoseconds;

// Each wait in libusb's event handling for a cancelled transfer to come
// back. It is no bound: as libftdi 1.5's ftdi_transfer_data_cancel(), the
// waits go on until it is back, which Linux's usbfs does at once.
constexpr auto kCancelPoll = std::chrono::milliseconds(200);
// Read transfers kept in flight while samples are owed: the chip is
// drained while one comes back and the next is submitted.
constexpr size_t kReads = 8;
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
  // The kernel's serial driver lets go of it, and has it back at the
  // close (libusb's auto-detach): /dev/ttyUSB0 comes back.
  ctx_->module_detach_mode = AUTO_DETACH_REATACH_SIO_MODULE;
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
  stop_reading();
  if (ftdi_set_latency_timer(ctx_, 1) < 0 || ftdi_set_bitmode(ctx_, outputs, BITMODE_SYNCBB) < 0 ||
      ftdi_set_baudrate(ctx_, baudrate) < 0 || ftdi_tcioflush(ctx_) < 0)
    return failed(FtdiError::Kind::gone);
  return {};
}

void LibftdiChip::set_read_size(size_t bytes) { read_size_ = bytes; }

// As libftdi's read callback, each packet's two status bytes dropped. A
// transfer complete or timed out (with what it had) is sent again while
// samples are owed, once the event handling is done: a gap shows where
// every one had come back. A device gone or a transfer failed is the
// read's error, where libftdi would send it again: on a stalled endpoint
// that would spin to the deadline.
void LibftdiChip::read_done(libusb_transfer* transfer) {
  auto* r = static_cast<Reader*>(transfer->user_data);
  LibftdiChip& chip = *r->chip;
  r->busy = false;
  chip.progress_ = 1;
  switch (transfer->status) {
    case LIBUSB_TRANSFER_COMPLETED:
    case LIBUSB_TRANSFER_TIMED_OUT:
      chip.took(transfer->buffer, transfer->actual_length);
      break;
    case LIBUSB_TRANSFER_CANCELLED:
      return;
    case LIBUSB_TRANSFER_NO_DEVICE:
      if (!chip.read_error_) chip.read_error_ = {FtdiError::Kind::gone, "USB device gone (LIBUSB_TRANSFER_NO_DEVICE)"};
      return;
    default:
      if (!chip.read_error_)
        chip.read_error_ = {FtdiError::Kind::other, std::string("USB transfer failed: ") + libusb_error_name(LIBUSB_ERROR_IO)};
      return;
  }
}

void LibftdiChip::took(const uint8_t* data, int length) {
  int packet = static_cast<int>(ctx_->max_packet_size);
  for (int at = 0; at < length; at += packet) {
    int n = std::min(packet, length - at) - 2;
    if (n <= 0) continue;
    arrived_.insert(arrived_.end(), data + at + 2, data + at + 2 + n);
    owed_ -= std::min<uint64_t>(owed_, static_cast<uint64_t>(n));
  }
  if (owed_ == 0) reading_ = false;
}

void LibftdiChip::keep_reading() {
  if (stopping_ || read_error_ || !open_ || owed_ == 0) return;
  if (reading_ && std::none_of(readers_.begin(), readers_.end(), [](auto& r) { return r->busy; })) ++gaps_;
  reading_ = true;
  while (readers_.size() < kReads) {
    readers_.push_back(std::make_unique<Reader>());
    readers_.back()->chip = this;
  }
  for (auto& r : readers_) {
    if (r->busy) continue;
    if (!r->transfer && !(r->transfer = libusb_alloc_transfer(0))) {
      read_error_ = {FtdiError::Kind::other, "cannot allocate a USB transfer"};
      return;
    }
    r->buffer.resize(read_size_);
    libusb_fill_bulk_transfer(r->transfer, ctx_->usb_dev, static_cast<unsigned char>(ctx_->out_ep), r->buffer.data(),
                              static_cast<int>(r->buffer.size()), &LibftdiChip::read_done, r.get(),
                              static_cast<unsigned>(ctx_->usb_read_timeout));
    if (int rc = libusb_submit_transfer(r->transfer); rc < 0) {
      read_error_ = {rc == LIBUSB_ERROR_NO_DEVICE ? FtdiError::Kind::gone : FtdiError::Kind::other, libusb_error_name(rc)};
      return;
    }
    r->busy = true;
  }
}

// Every read transfer cancelled and waited for, as libftdi's cancel waits;
// what came in is dropped.
void LibftdiChip::stop_reading() {
  stopping_ = true;
  for (auto& r : readers_)
    if (r->busy) libusb_cancel_transfer(r->transfer);
  timeval tv = timeval_of(kCancelPoll);
  for (auto& r : readers_)
    while (r->busy) {
      progress_ = 0;
      int rc = libusb_handle_events_timeout_completed(ctx_->usb_ctx, &tv, &progress_);
      if (rc < 0 && rc != LIBUSB_ERROR_INTERRUPTED) break;
    }
  stopping_ = false;
  arrived_.clear();
  owed_ = 0;
  reading_ = false;
  read_error_ = {};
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
      timeval tv = timeval_of(kCancelPoll);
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
  owed_ += bytes.size();
  keep_reading();
  return {};
}

// The chip sends its two status bytes every latency period while plugged
// in, and the reads are sent again while samples are owed: without the
// deadline a read of samples that never come (a write that did not take)
// would wait for ever.
FtdiError LibftdiChip::read(std::span<uint8_t> into, nanoseconds within) {
  if (!open_) return {FtdiError::Kind::gone, "not open"};
  Busy busy(busy_);
  nanoseconds deadline = clock_.now() + within;
  while (arrived_.size() < into.size()) {
    if (read_error_) {
      FtdiError e = read_error_;
      stop_reading();
      return e;
    }
    keep_reading();
    nanoseconds left = deadline - clock_.now();
    if (left <= nanoseconds(0)) {
      stop_reading();
      return {FtdiError::Kind::timeout,
              "no samples came back within " +
                  std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(within).count()) + " ms"};
    }
    progress_ = 0;
    timeval tv = timeval_of(left);
    int rc = libusb_handle_events_timeout_completed(ctx_->usb_ctx, &tv, &progress_);
    if (rc < 0 && rc != LIBUSB_ERROR_INTERRUPTED) {
      stop_reading();
      return {FtdiError::Kind::other, libusb_error_name(rc)};
    }
  }
  keep_reading();
  std::copy_n(arrived_.begin(), into.size(), into.begin());
  arrived_.erase(arrived_.begin(), arrived_.begin() + static_cast<long>(into.size()));
  return reap(false);
}

void LibftdiChip::let_go() {
  stop_reading();
  for (auto& r : readers_) libusb_free_transfer(r->transfer);
  readers_.clear();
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
