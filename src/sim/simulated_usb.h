// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The USB as the station sees it through libftdi, with a model of an FTDI
// FT232R in synchronous bit-bang mode on it and the simulated pager on the
// chip's pins, wired as the adapter's DB25 socket wires them. Modelled from
// FTDI's documents: each byte written goes out on the pins at the chip's
// byte rate, the pins are sampled just before each byte goes out, the pins
// hold the last byte, and the chip puts a byte out only while its 128-byte
// buffer toward the host has room for the sample (256 bytes the other way).
// The byte rate comes from the baud divisor as the chip makes it: libftdi
// asks for four times the rate in bit-bang, the FT232R divides 3 MHz by
// n + k/8, and the chip clocks 16 bytes per baud of that (FTDI's bit-bang
// note), times a factor for a chip whose clock is not the documented one. Every call costs half a
// round trip each way; the adapter can be unplugged at any byte.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/cradle/ftdi_chip.h"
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
  std::chrono::nanoseconds round_trip{std::chrono::milliseconds(1)};
  double revision_factor = 1.0;  // the real clock against the documented one
  // The adapter goes away once it has put out this many bytes (since it
  // was plugged in).
  std::optional<uint64_t> unplug_after;
  void unplug();
  void plug_in();
  bool present() const { return present_; }
  // After each byte the chip puts out; true when it changed the pins (a
  // watcher sees the pager as each write reaches it).
  std::function<void(bool pins_changed)> after_byte;

  SimulatedPager& pager() { return pager_; }
  double byte_rate() const { return rate_; }
  long calls() const { return calls_; }
  // The station wrote more than the chip could hold: in a real chip the
  // write would stall and time out.
  long overruns() const { return overruns_; }

  FtdiError list(std::vector<FtdiDevice>& found) override;
  FtdiError open(const FtdiDevice& device) override;
  const FtdiChipType& type() const override { return kFtdiChipTypes[3]; }
  FtdiError start_bitbang(uint8_t outputs, int baudrate) override;
  FtdiError write(std::span<const uint8_t> bytes) override;
  FtdiError read(std::span<uint8_t> into, std::chrono::nanoseconds within) override;
  void close() override;

 private:
  // The pager's clock: the time the byte on the pins went out.
  class PinClock : public Clock {
   public:
    void delay(unsigned) override {}
    std::chrono::nanoseconds now() const override { return std::chrono::nanoseconds(static_cast<int64_t>(at)); }
    double at = 0;
  };
  struct Queued {
    uint8_t byte;
    double arrives;  // ns
  };

  double host_ns() const { return double(host_.now().count()); }
  // Puts out what the chip can by chip time t (ns).
  void run_until(double t);
  uint8_t put_out(double at);
  FtdiError gone() const { return {FtdiError::Kind::gone, "USB device gone (LIBUSB_ERROR_NO_DEVICE)"}; }

  Clock& host_;
  PinClock pins_clock_;
  SimulatedPager pager_;
  bool present_ = true;
  bool open_ = false;
  bool bitbang_ = false;
  uint8_t outputs_ = 0;
  double rate_ = 0;       // bytes per second
  double period_ = 0;     // ns
  uint8_t pins_ = 0;
  double next_out_ = 0;   // ns: the earliest the next byte may go out
  std::deque<Queued> tx_;
  std::deque<uint8_t> rx_;
  uint64_t put_out_ = 0;
  long calls_ = 0;
  long overruns_ = 0;
};

}  // namespace qm
