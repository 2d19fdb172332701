// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The USB as the station sees it through libftdi, with an FTDI FT232R in
// synchronous bit-bang mode on it (FtdiBitbangModel: the clock rule, the
// buffers, the samples back in packets behind two status bytes, the
// latency timer) and the simulated pager on the chip's pins, wired as the
// adapter's DB25 socket wires them. Reads wait for their samples with
// several transfers in flight, resubmitted until the samples owed are
// in, and give up at their deadline; the adapter can be unplugged at any
// byte.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/cradle/ftdi_chip.h"
#include "sim/ftdi_bitbang_model.h"
#include "sim/simulated_pager.h"

namespace qm {

class SimulatedUsb : public FtdiChip {
 public:
  // Another adapter on the bus, or the simulated one under another name.
  struct Plugged {
    FtdiDevice device;
    bool pager = false;         // the simulated FT232R with the cradle
    bool denied = false;        // the user may not open it
    bool detach_fails = false;  // the kernel's serial driver will not let go
  };

  // The host's clock: calls take their time on it. The pager lives in
  // pager_file, through files.
  SimulatedUsb(Clock& host, std::string pager_file, FileSystem& files);

  // What is plugged in: at first the simulated adapter alone, serial
  // "QM000001".
  std::vector<Plugged> plugged;
  // A control request's round trip; bulk data takes half of it each way.
  std::chrono::nanoseconds round_trip{std::chrono::milliseconds(1)};
  double revision_factor = 1.0;  // the real clock against the documented one
  // The adapter goes away once it has put out this many bytes (since it
  // was plugged in).
  std::optional<uint64_t> unplug_after;
  void unplug();
  void plug_in();
  bool present() const { return chip_->present(); }
  // After each byte the chip puts out; true when it changed the pins (a
  // watcher sees the pager as each write reaches it).
  std::function<void(bool pins_changed)> after_byte;

  SimulatedPager& pager() { return pager_; }
  double byte_rate() const { return chip_->byte_rate(); }
  long calls() const { return calls_; }
  // The station had more bytes on their way than any of its streams needs.
  long overruns() const { return overruns_; }

  FtdiError list(std::vector<FtdiDevice>& found) override;
  FtdiError open(const FtdiDevice& device) override;
  const FtdiChipType& type() const override { return chip_->type(); }
  FtdiError start_bitbang(uint8_t outputs, int baudrate) override;
  void set_read_size(size_t bytes) override { read_size_ = bytes; }
  FtdiError write(std::span<const uint8_t> bytes) override;
  FtdiError read(std::span<uint8_t> into, std::chrono::nanoseconds within) override;
  size_t ready() const override { return samples_.size(); }
  uint64_t gaps() const override { return gaps_; }
  void close() override;

 private:
  // The pager's clock: the time the byte on the pins went out.
  class PinClock : public Clock {
   public:
    void delay(unsigned) override {}
    std::chrono::nanoseconds now() const override { return std::chrono::nanoseconds(static_cast<int64_t>(at)); }
    double at = 0;
  };

  double host_ns() const { return double(host_.now().count()); }
  void new_chip();
  // Runs the chip until a read completes or the host time limit; the
  // samples of a completed read join samples_.
  void wait_for_read(double limit);
  // Read transfers in flight while samples are owed, as libftdi's streams keep them.
  void keep_reading();
  void cancel_reads();
  FtdiError gone() const { return {FtdiError::Kind::gone, "USB device gone (LIBUSB_ERROR_NO_DEVICE)"}; }

  Clock& host_;
  PinClock pins_clock_;
  SimulatedPager pager_;
  std::optional<FtdiBitbangModel> chip_;
  bool open_ = false;
  std::deque<int> reading_;      // the read transfers under way
  std::vector<int> writing_;     // the write transfers under way
  std::deque<uint8_t> samples_;  // come in, not yet taken
  uint64_t written_ = 0, taken_ = 0;
  size_t read_size_ = 4096;  // libftdi's own
  uint64_t gaps_ = 0;
  long calls_ = 0;
  long overruns_ = 0;
};

}  // namespace qm
