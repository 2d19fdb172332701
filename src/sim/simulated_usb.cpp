// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/simulated_usb.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/cradle/cradle_cable.h"

namespace qm {

namespace {

constexpr double kBaseClock = 3'000'000;  // the FT232R's baud rate generator
constexpr uint8_t kSyncBitbang = 0x04;
// Bytes on their way that no station needs: the chip takes what it has
// room for, and libusb holds the rest.
constexpr uint64_t kLinkQueue = 64 * 1024;
// Read transfers kept in flight.
constexpr size_t kReads = 8;

// Both entries are picked by position, so these indexes must follow the order of the two tables.
const FtdiModel& ft232r() { return kFtdiModels[0]; }
const FtdiChipType& ft232r_chip() { return kFtdiChipTypes[3]; }

// The baud rate the FT232R makes of what libftdi asks: 3 MHz over a divisor
// in eighths (libftdi picks the nearest). Below 2 only two divisors exist,
// FTDI's special cases 0 and 1: 3 MBaud and 2 MBaud, as 1 and 1.5 here.
double ft232r_baud(int asked) {
  // Asked for 921600, the divisor 3.255 rounds to 3.25 and gives about 923077 baud. Asked for 1.7
  // MBaud, 1.765 rounds to 1.75, which becomes 2 and gives 1.5 MBaud.
  double divisor = std::round(kBaseClock / asked * 8) / 8;
  if (divisor < 2) divisor = divisor < 1.25 ? 1 : divisor < 1.75 ? 1.5 : 2;
  return kBaseClock / divisor;
}

}  // namespace

// pager_ keeps a reference to pins_clock_, so pins_clock_ must stay declared before it. new_chip
// has to run here because present() and the calls that use it read chip_ unchecked.
SimulatedUsb::SimulatedUsb(Clock& host, std::string pager_file, FileSystem& files)
    : host_(host), pager_(pins_clock_, std::move(pager_file), files) {
  FtdiDevice ours{&ft232r(), "QM000001", 1, 4};
  plugged.push_back({ours, true, false, false});
  new_chip();
}

void SimulatedUsb::new_chip() {
  chip_.emplace(ft232r_chip());
  chip_->inputs = [this] {
    return cable::drive(cable::kUsbAdapterWiring.data_in, cable::level(cable::kDataIn, pager_.read_status()), 0);
  };
  chip_->on_byte = [this](double at, uint8_t pins, bool changed) {
    if (changed) {
      pins_clock_.at = at;
      pager_.write_data(cable::data_register_of(pins, cable::kUsbAdapterWiring));
    }
    if (after_byte) after_byte(changed);
  };
  open_ = false;
  reading_.clear();
  writing_.clear();
  samples_.clear();
  written_ = taken_ = 0;
}

void SimulatedUsb::unplug() {
  chip_->unplug(host_ns());
  open_ = false;
}

void SimulatedUsb::plug_in() {
  new_chip();
  // Left set, the old limit would be handed to the new chip at the next read or write and take it
  // away as well.
  unplug_after.reset();
}

FtdiError SimulatedUsb::list(std::vector<FtdiDevice>& found) {
  ++calls_;
  found.clear();
  // Only entries marked pager vanish with the chip; other adapters are listed regardless.
  for (const Plugged& p : plugged)
    if (!p.pager || present()) found.push_back(p.device);
  return {};
}

FtdiError SimulatedUsb::open(const FtdiDevice& device) {
  ++calls_;
  host_.wait_until(host_.now() + round_trip);
  for (const Plugged& p : plugged) {
    // Models are compared by pointer, so the caller must pass one that points into the same table,
    // as list returns it.
    if (p.device.serial != device.serial || p.device.model != device.model) continue;
    if (p.pager && !present()) return gone();
    if (p.denied) return {FtdiError::Kind::access, "libusb_open() failed"};
    if (p.detach_fails) return {FtdiError::Kind::detach, "inappropriate permissions on device!"};
    if (!p.pager) return {FtdiError::Kind::other, "no simulated cradle on this adapter"};
    // The pager's file is taken and read here, so a locked or wrong-sized file shows up as a
    // failure to open the adapter.
    if (auto e = pager_.claim()) return {FtdiError::Kind::other, e->device + ": " + e->reason};
    open_ = true;
    chip_->set_bitmode(0, 0, host_ns());
    return {};
  }
  return gone();
}

FtdiError SimulatedUsb::start_bitbang(uint8_t outputs, int baudrate) {
  ++calls_;
  if (!present() || !open_) return gone();
  host_.wait_until(host_.now() + 4 * round_trip);  // latency, mode, rate, purge
  chip_->clock_factor = revision_factor;
  chip_->link_delay_ns = double(round_trip.count()) / 2;
  chip_->set_latency(1);
  chip_->set_bitmode(outputs, kSyncBitbang, host_ns());
  // libftdi: "baudrate*4" once bit-bang is on.
  chip_->set_baud(ft232r_baud(baudrate * 4), host_ns());
  cancel_reads();
  chip_->purge(host_ns());
  samples_.clear();
  written_ = taken_ = 0;
  return {};
}

FtdiError SimulatedUsb::write(std::span<const uint8_t> bytes) {
  ++calls_;
  if (!present() || !open_) return gone();
  chip_->unplug_after = unplug_after;
  written_ += bytes.size();
  if (written_ - taken_ > kLinkQueue) ++overruns_;
  writing_.push_back(chip_->submit_out(std::vector<uint8_t>(bytes.begin(), bytes.end()), host_ns()));
  return {};
}

void SimulatedUsb::wait_for_read(double limit) {
  double t = chip_->run(limit);
  host_.wait_until(std::chrono::nanoseconds(static_cast<int64_t>(t)));
  for (const FtdiBitbangModel::Done& d : chip_->done()) {
    if (!d.in) std::erase(writing_, d.id);
    auto it = std::find(reading_.begin(), reading_.end(), d.id);
    if (!d.in || it == reading_.end()) continue;
    reading_.erase(it);
    // libftdi drops each packet's two status bytes.
    size_t packet = type().packet_size;
    for (size_t at = 0; at < d.data.size(); at += packet)
      for (size_t i = at + 2; i < std::min(at + packet, d.data.size()); ++i) samples_.push_back(d.data[i]);
  }
  chip_->done().clear();
}

void SimulatedUsb::keep_reading() {
  if (reading_.empty() && written_ > taken_ + samples_.size()) ++gaps_;
  while (reading_.size() < kReads && written_ > taken_ + samples_.size())
    reading_.push_back(chip_->submit_in(read_size_, host_ns()));
}

void SimulatedUsb::cancel_reads() {
  for (int id : reading_) chip_->cancel(id, host_ns());
  chip_->done().clear();
  reading_.clear();
}

FtdiError SimulatedUsb::read(std::span<uint8_t> into, std::chrono::nanoseconds within) {
  ++calls_;
  if (!present() || !open_) return gone();
  chip_->unplug_after = unplug_after;
  double deadline = host_ns() + double(within.count());
  while (samples_.size() < into.size()) {
    if (!present()) return gone();
    keep_reading();
    // Samples never written are waited for all the same, to the deadline.
    if (reading_.empty()) reading_.push_back(chip_->submit_in(read_size_, host_ns()));
    wait_for_read(deadline);
    if (!present()) return gone();
    if (host_ns() >= deadline && samples_.size() < into.size()) {
      // libftdi would resubmit for ever: the caller's deadline ends it.
      cancel_reads();
      return {FtdiError::Kind::timeout, "no samples came back"};
    }
  }
  std::copy_n(samples_.begin(), into.size(), into.begin());
  samples_.erase(samples_.begin(), samples_.begin() + static_cast<long>(into.size()));
  taken_ += into.size();
  keep_reading();
  return {};
}

// Writes still on their way are cancelled, as libftdi's close leaves none
// to reach the chip once it is opened again.
void SimulatedUsb::close() {
  ++calls_;
  open_ = false;
  for (int id : writing_) chip_->cancel(id, host_ns());
  writing_.clear();
  if (present()) chip_->set_bitmode(0, 0, host_ns());
  cancel_reads();
  samples_.clear();
}

}  // namespace qm
