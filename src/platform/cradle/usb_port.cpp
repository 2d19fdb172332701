// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/cradle/usb_port.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/cradle/cradle_cable.h"
#include "platform/platform.h"

namespace qm {

namespace {

using std::chrono::nanoseconds;

// The lines at rest: clock and data high.
constexpr uint8_t kIdlePins = cable::wired(cable::write_value(cable::Level::high, cable::Level::high),
                                           cable::kUsbAdapterWiring);

std::string serial_list(const std::vector<FtdiDevice>& found) {
  std::string s;
  for (const FtdiDevice& d : found) {
    if (!s.empty()) s += ", ";
    s += d.serial.empty() ? std::string("(no serial)") : d.serial;
  }
  return s;
}

PortError refusal(std::string device, std::string reason, std::string advice) {
  PortError e{std::move(device), std::move(reason)};
  e.advice = std::move(advice);
  return e;
}

}  // namespace

std::string usb_port_name(const std::string& serial) { return serial.empty() ? "usb" : "usb:" + serial; }

UsbPort::UsbPort(FtdiChip& chip, const Clock& clock, std::string serial)
    : chip_(chip), clock_(clock), serial_(std::move(serial)) {}

UsbPort::~UsbPort() { close_adapter(); }

PortError UsbPort::error(PortError::Step step, const FtdiError& e) const {
  PortError out{device(), e.text};
  out.step = step;
  using Kind = FtdiError::Kind;
  switch (e.kind) {
    case Kind::access:
      out.advice = "permission denied: install the udev rule (see README), then plug the adapter in again";
      break;
    case Kind::busy:
      out.advice = "in use by another program";
      break;
    case Kind::detach:
      out.advice = "the kernel's serial driver holds it and could not be detached: unload it (modprobe -r ftdi_sio)";
      break;
    case Kind::gone:
      out.advice = step == PortError::Step::transfer ? "the adapter was unplugged: plug it in again"
                                                     : "the adapter went away: plug it in again";
      break;
    case Kind::timeout:
      out.advice = "the adapter stopped answering: unplug it and plug it in again";
      break;
    case Kind::none:
    case Kind::other:
      break;
  }
  return out;
}

std::optional<PortError> UsbPort::open_adapter() {
  std::vector<FtdiDevice> found;
  if (FtdiError e = chip_.list(found)) return error(PortError::Step::open, e);
  const FtdiDevice* pick = nullptr;
  if (!serial_.empty()) {
    for (const FtdiDevice& d : found)
      if (d.serial == serial_) pick = &d;
    if (!pick)
      return refusal(device(), "not found",
                     found.empty() ? "no adapter with this serial number: plug it in"
                                   : "no adapter with this serial number; plugged in: " + serial_list(found));
  } else if (found.empty()) {
    return refusal(device(), "none found",
                   "no FTDI USB adapter (FT232R, FT232H, FT2232H) found: plug it in, or run with --sim FILE");
  } else if (found.size() > 1) {
    return refusal(device(), "several found",
                   "several adapters: name one, -p usb:SERIAL, of " + serial_list(found));
  } else {
    pick = &found.front();
  }
  if (FtdiError e = chip_.open(*pick)) return error(PortError::Step::open, e);
  opened_serial_ = pick->serial;
  model_ = pick->model;
  open_ = true;
  // A stream that outruns the reads stalls whenever the chip's buffer
  // toward the host is full, and a stalled stream would measure slower than
  // the chip clocks a burst: the holds would come short. While a read
  // travels the chip fills that buffer, so the rate must leave room for a
  // round trip's samples; a slower rate is asked for until it does.
  for (int baudrate = kBaudrate; baudrate >= kBaudrate / 16; baudrate /= 2) {
    if (FtdiError e = chip_.start_bitbang(cable::kUsbAdapterOutputs, baudrate)) return error(PortError::Step::claim, e);
    nanoseconds round_trip{};
    if (auto e = measure_round_trip(round_trip)) return e;
    if (auto e = measure_rate()) return e;
    if (*rate_ * std::chrono::duration<double>(round_trip).count() <= 0.9 * double(model_->rx_buffer))
      return std::nullopt;
  }
  PortError e = refusal(device(), "rate too high for the round trip",
                        "the adapter answers too slowly to keep its stream going: plug it in directly, not through a hub");
  e.step = PortError::Step::claim;
  return e;
}

std::optional<PortError> UsbPort::measure_round_trip(nanoseconds& took) {
  uint8_t one = kIdlePins;
  nanoseconds t0 = clock_.now();
  if (FtdiError e = chip_.write(std::span(&one, 1))) return error(PortError::Step::claim, e);
  samples_.resize(1);
  if (FtdiError e = chip_.read(samples_)) return error(PortError::Step::claim, e);
  ++round_trips_;
  took = clock_.now() - t0;
  return std::nullopt;
}

// The chip's crystal times every hold, so its rate is measured against the
// host clock instead of being taken from the divisor: revisions differ and
// libftdi scales the rate for bit-bang. Samples are timed as they arrive,
// which is late by up to one read's wait; counting that wait out of the
// interval gives a rate no lower than the chip's, so no hold comes short.
std::optional<PortError> UsbPort::measure_rate() {
  queued_ = written_ = read_ = 0;
  queue_.clear();
  slots_.clear();
  pins_ = kIdlePins;
  queue(kIdlePins, kMeasureBytes);
  size_t window = model_->tx_buffer, chunk = std::min(model_->rx_buffer, window / 2);
  std::optional<nanoseconds> first, last, previous;
  uint64_t first_count = 0;
  nanoseconds longest_wait{0};
  while (read_ < queued_) {
    if (!queue_.empty() && written_ - read_ < window) {
      size_t n = std::min<size_t>(queue_.size(), static_cast<size_t>(window - (written_ - read_)));
      if (FtdiError e = chip_.write(std::span(queue_).first(n))) return error(PortError::Step::claim, e);
      queue_.erase(queue_.begin(), queue_.begin() + static_cast<long>(n));
      written_ += n;
    }
    size_t m = static_cast<size_t>(std::min<uint64_t>(chunk, written_ - read_));
    samples_.resize(m);
    if (FtdiError e = chip_.read(samples_)) return error(PortError::Step::claim, e);
    ++round_trips_;
    read_ += m;
    nanoseconds at = clock_.now();
    if (previous) longest_wait = std::max(longest_wait, at - *previous);
    previous = at;
    if (!first) {
      first = at;
      first_count = read_;
    }
    last = at;
  }
  double seconds = std::chrono::duration<double>(*last - *first - longest_wait).count();
  if (seconds <= 0) {
    PortError e = refusal(device(), "rate not measurable", "the adapter's byte rate could not be measured");
    e.step = PortError::Step::claim;
    return e;
  }
  rate_ = double(read_ - first_count) / seconds;
  return std::nullopt;
}

size_t UsbPort::hold_bytes(unsigned ms) const {
  return static_cast<size_t>(std::ceil(double(ms) * *rate_ / 1000.0));
}

std::optional<PortError> UsbPort::claim() {
  fault_.reset();
  if (!open_) {
    if (auto e = open_adapter()) {
      close_adapter();
      return e;
    }
  }
  claimed_ = true;
  queue_.clear();
  slots_.clear();
  queued_ = written_ = read_ = 0;
  credit_ = 0;
  began_ = clock_.now();
  return std::nullopt;
}

void UsbPort::release() {
  if (!claimed_) return;
  claimed_ = false;
  if (!fault_) pump(true, nullptr);
  // A chip that failed is opened afresh at the next claim: it may have
  // been unplugged and plugged in again.
  if (fault_) close_adapter();
}

void UsbPort::close_adapter() {
  if (!open_) return;
  open_ = false;
  chip_.close();
}

void UsbPort::queue(uint8_t pins, size_t count) {
  queue_.insert(queue_.end(), count, pins);
  queued_ += count;
  pins_ = pins;
}

void UsbPort::set_lines(uint8_t value) {
  if (!claimed_ || fault_) return;
  queue(cable::wired(value, cable::kUsbAdapterWiring), 1);
  credit_ = 1;
}

void UsbPort::hold(unsigned ms, Platform& host) {
  if (!claimed_ || fault_) return;
  size_t need = hold_bytes(ms);
  if (need > credit_) queue(pins_, need - credit_);
  credit_ = 0;
  pump(false, &host);
}

void UsbPort::sample(uint8_t& status) {
  if (!claimed_ || fault_) {
    status = 0;
    return;
  }
  status = 0;
  slots_.push_back({queued_, &status});
}

void UsbPort::flush(Platform& host) {
  if (!claimed_ || fault_) return;
  // The last sample asked for comes with a byte not yet queued: the lines
  // stay as they are for it.
  if (!slots_.empty() && slots_.back().index >= queued_) {
    queue(pins_, 1);
    credit_ = 0;
  }
  pump(true, &host);
}

std::chrono::nanoseconds UsbPort::line_time(std::chrono::nanoseconds host_now) const {
  if (!claimed_ || !rate_) return host_now;
  return began_ + std::chrono::duration_cast<nanoseconds>(std::chrono::duration<double>(double(queued_) / *rate_));
}

// Writes while the chip has room for the samples (no more in flight than
// its buffer holds, or it stops and the write times out) and reads the
// oldest samples back meanwhile, so the chip always has bytes queued while
// a read travels. Without drain it returns once less than a read's worth
// is left queued; with it, once every sample is in.
void UsbPort::pump(bool drain, Platform* host) {
  size_t window = model_->tx_buffer, chunk = std::min(model_->rx_buffer, window / 2);
  while (!fault_) {
    uint64_t in_flight = written_ - read_;
    bool worth = drain || queue_.size() >= chunk || in_flight < chunk;
    if (!queue_.empty() && in_flight < window && worth) {
      size_t n = std::min<size_t>(queue_.size(), static_cast<size_t>(window - in_flight));
      if (FtdiError e = chip_.write(std::span(queue_).first(n))) {
        fault_ = error(PortError::Step::transfer, e);
        return;
      }
      queue_.erase(queue_.begin(), queue_.begin() + static_cast<long>(n));
      written_ += n;
      in_flight += n;
    }
    bool more = drain ? in_flight > 0 : queue_.size() >= chunk;
    if (!more) return;
    if (host) host->present();  // the screen as it stands, before waiting on the chip
    if (!read_back(static_cast<size_t>(std::min<uint64_t>(chunk, in_flight)))) return;
  }
}

bool UsbPort::read_back(size_t count) {
  samples_.resize(count);
  if (FtdiError e = chip_.read(samples_)) {
    fault_ = error(PortError::Step::transfer, e);
    return false;
  }
  ++round_trips_;
  // Sample i answers a step whose lines byte i - 1 set.
  while (!slots_.empty() && slots_.front().index < read_ + count) {
    *slots_.front().into = cable::status_of(samples_[static_cast<size_t>(slots_.front().index - read_)],
                                            cable::kUsbAdapterWiring);
    slots_.pop_front();
  }
  read_ += count;
  return true;
}

}  // namespace qm
