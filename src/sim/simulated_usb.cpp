// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/simulated_usb.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/cradle/cradle_cable.h"

namespace qm {

namespace {

constexpr size_t kTxBuffer = 256;  // FT232R: bytes from the host
constexpr size_t kRxBuffer = 128;  // samples toward the host
constexpr double kBaseClock = 3'000'000;  // the FT232R's baud rate generator

const FtdiModel& ft232r() { return kFtdiModels[0]; }
const FtdiChipType& ft232r_chip() { return kFtdiChipTypes[3]; }

// The baud rate the FT232R makes of what libftdi asks: 3 MHz over a divisor
// in eighths (libftdi picks the nearest). Below 2 only two divisors exist,
// FTDI's special cases 0 and 1: 3 MBaud and 2 MBaud, as 1 and 1.5 here.
double ft232r_baud(int asked) {
  double divisor = std::round(kBaseClock / asked * 8) / 8;
  if (divisor < 2) divisor = divisor < 1.25 ? 1 : divisor < 1.75 ? 1.5 : 2;
  return kBaseClock / divisor;
}

}  // namespace

SimulatedUsb::SimulatedUsb(Clock& host, std::string pager_file, FileSystem& files)
    : host_(host), pager_(pins_clock_, std::move(pager_file), files) {
  FtdiDevice ours{&ft232r(), "QM000001", 1, 4};
  plugged.push_back({ours, true, false, false});
}

void SimulatedUsb::unplug() {
  present_ = false;
  open_ = false;
}

void SimulatedUsb::plug_in() {
  present_ = true;
  open_ = false;
  put_out_ = 0;
  unplug_after.reset();
}

FtdiError SimulatedUsb::list(std::vector<FtdiDevice>& found) {
  ++calls_;
  found.clear();
  for (const Plugged& p : plugged)
    if (!p.pager || present_) found.push_back(p.device);
  return {};
}

FtdiError SimulatedUsb::open(const FtdiDevice& device) {
  ++calls_;
  host_.wait_until(host_.now() + round_trip);
  for (const Plugged& p : plugged) {
    if (p.device.serial != device.serial || p.device.model != device.model) continue;
    if (p.pager && !present_) return gone();
    if (p.denied) return {FtdiError::Kind::access, "libusb_open() failed"};
    if (p.detach_fails) return {FtdiError::Kind::detach, "inappropriate permissions on device!"};
    if (!p.pager) return {FtdiError::Kind::other, "no simulated cradle on this adapter"};
    if (auto e = pager_.claim()) return {FtdiError::Kind::other, e->device + ": " + e->reason};
    open_ = true;
    bitbang_ = false;
    tx_.clear();
    rx_.clear();
    next_out_ = host_ns();
    return {};
  }
  return gone();
}

FtdiError SimulatedUsb::start_bitbang(uint8_t outputs, int baudrate) {
  ++calls_;
  if (!present_ || !open_) return gone();
  host_.wait_until(host_.now() + 2 * round_trip);  // the mode, then the rate
  outputs_ = outputs;
  bitbang_ = true;
  // libftdi: "baudrate*4" once bit-bang is on.
  rate_ = ft232r_baud(baudrate * 4) / 4 * ft232r_chip().bytes_per_baud * revision_factor;
  period_ = 1e9 / rate_;
  tx_.clear();  // purged
  rx_.clear();
  next_out_ = host_ns();
  return {};
}

FtdiError SimulatedUsb::write(std::span<const uint8_t> bytes) {
  ++calls_;
  if (!present_ || !open_) return gone();
  run_until(host_ns());
  if (tx_.size() + bytes.size() > kTxBuffer) {
    ++overruns_;
    return {FtdiError::Kind::timeout, "usb bulk write failed (LIBUSB_ERROR_TIMEOUT)"};
  }
  double arrives = host_ns() + double(round_trip.count()) / 2;
  for (uint8_t b : bytes) tx_.push_back({b, arrives});
  return {};
}

FtdiError SimulatedUsb::read(std::span<uint8_t> into, std::chrono::nanoseconds within) {
  ++calls_;
  if (!present_ || !open_) return gone();
  double half = double(round_trip.count()) / 2;
  double asked = host_ns() + half;  // the request reaches the chip
  bool was_full = false;
  run_until(asked);
  was_full = rx_.size() >= kRxBuffer;
  size_t have = 0;
  while (have < into.size() && !rx_.empty()) {
    into[have++] = rx_.front();
    rx_.pop_front();
  }
  if (was_full) next_out_ = std::max(next_out_, asked);  // it waited for room
  double done = asked;
  while (have < into.size()) {
    if (!present_) {
      host_.wait_until(std::chrono::nanoseconds(static_cast<int64_t>(done + half)));
      return gone();
    }
    if (tx_.empty()) {
      // libftdi would resubmit for ever: the caller's deadline ends it.
      host_.wait_until(std::chrono::nanoseconds(static_cast<int64_t>(asked - half + double(within.count()))));
      return {FtdiError::Kind::timeout, "no samples came back"};
    }
    done = std::max(next_out_, tx_.front().arrives);
    into[have++] = put_out(done);
  }
  host_.wait_until(std::chrono::nanoseconds(static_cast<int64_t>(done + half)));
  return {};
}

void SimulatedUsb::close() {
  ++calls_;
  open_ = false;
  bitbang_ = false;
}

void SimulatedUsb::run_until(double t) {
  while (present_ && bitbang_ && !tx_.empty() && rx_.size() < kRxBuffer) {
    double at = std::max(next_out_, tx_.front().arrives);
    if (at > t) break;
    rx_.push_back(put_out(at));
  }
}

// The pins are sampled, then the next byte goes out: the sample shows the
// lines as the byte before left them.
uint8_t SimulatedUsb::put_out(double at) {
  const cable::Wiring& w = cable::kUsbAdapterWiring;
  uint8_t sample = cable::drive(w.data_in, cable::level(cable::kDataIn, pager_.read_status()), pins_);
  uint8_t b = static_cast<uint8_t>(tx_.front().byte & outputs_);
  tx_.pop_front();
  bool changed = b != pins_;
  if (changed) {
    pins_ = b;
    pins_clock_.at = at;
    pager_.write_data(cable::data_register_of(b, w));
  }
  next_out_ = at + period_;
  if (unplug_after && ++put_out_ >= *unplug_after) unplug();
  if (after_byte) after_byte(changed);
  return sample;
}

}  // namespace qm
