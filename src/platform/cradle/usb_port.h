// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The cradle on a USB bit-bang adapter (FT232R, FT232H, one interface of an
// FT2232H or FT4232H) in synchronous bit-bang mode. A transaction's steps
// become one stream of bytes on the adapter's pins at the chip's byte
// rate: a hold is the same byte repeated, timed by the chip's clock, not by
// the host. The stream waits for a sample only where the station must
// decide on it (the free-bus check) and at the end of the transaction.
//
// The samples come one byte behind: the chip samples its pins just before
// it puts each byte out, so the line as it stands after byte k is in the
// sample of byte k + 1.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/cradle/ftdi_chip.h"
#include "platform/cradle/port_kinds.h"
#include "platform/cradle_port.h"

namespace qm {

// "usb", "usb:SERIAL" for the adapter with that serial number, or
// "usb:SERIAL/B" for its interface B: the name in --port, and the port's
// name once that adapter was opened.
std::string usb_port_name(const std::string& serial);

class UsbPort : public CradlePort {
 public:
  // The byte rate asked of the chip, at the figure bytes_per_baud gives
  // (FTDI's for the R chips, OUR ASSUMPTION for the H chips): slow
  // enough that twice it is inside what a full-speed link carries both
  // ways, and that the chip's buffer covers a packet's delay; fast enough
  // that a 1 ms hold is many bytes even from a chip four times slower.
  static constexpr double kDocumentedRate = 100'000;
  // The fastest a chip may really be against its documented figure (256
  // times what libftdi is asked, on the FT232R), and the slowest.
  static constexpr double kFastestClock = 4.0;
  static constexpr double kSlowestClock = 0.25;
  // How long the rate is measured at each baud rate.
  static constexpr std::chrono::milliseconds kMeasureTime{250};
  // The lowest baud rate asked of an H chip: below it libftdi leaves the
  // 120 MHz divisor path (732 programmed), where FT4232H bit-bang is
  // reported to go wrong.
  static constexpr int kLowestLockedBaud = 184;
  // Bytes more than the mean rate gives: a clock not locked to the USB's
  // may stretch some bytes, which the mean includes and a hold may miss
  // (3 % covers the mean lengthened by up to 3 %); one locked to it, for
  // the measure's own error.
  static constexpr double kVariationMargin = 0.03;
  static constexpr double kLockedMargin = 0.0025;
  // A read may wait this long beyond the slowest the chip could be.
  static constexpr std::chrono::seconds kReadMargin{1};

  // serial empty: the one adapter plugged in; "SERIAL/B": interface B of
  // the one with that serial. Times come from clock; the
  // cable's lines are on the pins as wiring (the port table's row) has them.
  UsbPort(FtdiChip& chip, const Clock& clock, std::string serial,
          const cable::Wiring& wiring = *kUsbAdapterKind.wiring);
  ~UsbPort() override;
  UsbPort(const UsbPort&) = delete;
  UsbPort& operator=(const UsbPort&) = delete;

  // The serial asked for, or, from the first open on, the serial of the
  // adapter last opened: two adapters on one station stay apart in the log.
  std::string device() const override { return usb_port_name(opened_serial_.value_or(serial_)); }
  std::string kind() const override { return "USB adapter"; }
  std::string high_level() const override;
  std::optional<PortError> claim() override;
  void release() override;
  // The pins reset and the adapter closed, where the signal came outside
  // libftdi (at the main screen); else it is left to the kernel, and the
  // pins hold their last byte.
  void release_in_signal() override;
  void let_go() override {
    release();
    close_adapter();
  }
  void set_lines(uint8_t value) override;
  void hold(unsigned ms, Platform& host) override;
  void sample(uint8_t& status) override;
  void flush(Platform& host) override;
  std::chrono::nanoseconds line_time(std::chrono::nanoseconds host_now) const override;
  std::optional<PortError> fault() const override { return fault_; }

  // The byte rate holds are counted at (never below the chip's), once opened.
  std::optional<double> byte_rate() const { return rate_; }
  // The chip as detected, once opened.
  const FtdiChipType* chip_type() const { return type_; }
  // The baud rate asked of libftdi for the run.
  int baudrate() const { return baudrate_; }
  // The adapter is closed at every end of the station, not only by the
  // destructor (std::exit skips it).
  void close_adapter();
  // Bytes for a hold of ms at the measured rate, never short of it.
  size_t hold_bytes(unsigned ms) const;

 private:
  struct Slot {
    uint64_t index;  // the byte whose sample answers
    uint8_t* into;
  };

  std::optional<PortError> open_adapter();
  std::optional<PortError> choose_rate();
  // away: the stream stalled for want of the host in that measure.
  std::optional<PortError> measure_rate(int baudrate, double& rate, bool& away);
  PortError unconfirmed(double rate, int baudrate, bool away) const;
  size_t read_size(double rate) const;
  std::chrono::nanoseconds read_time(uint64_t samples) const;
  PortError error(PortError::Step step, const FtdiError& e) const;
  void queue(uint8_t pins, size_t count);
  void pump(bool drain, Platform* host);
  bool read_back(size_t count);
  // Bytes on their way to the chip: enough that it never runs dry while
  // the host is away or a transfer travels; what it has no room for waits
  // in the link.
  size_t window() const { return window_; }
  size_t chunk() const { return std::min(type_->rx_buffer, type_->tx_buffer / 2); }

  FtdiChip& chip_;
  const Clock& clock_;
  const cable::Wiring& wiring_;
  const uint8_t idle_pins_;  // clock and data high
  const uint8_t outputs_;    // the pins the station drives
  std::string serial_;
  std::optional<std::string> opened_serial_;  // kept when closed: the records after a fault name it
  const FtdiChipType* type_ = nullptr;
  int baudrate_ = 0;
  size_t window_ = 0;
  bool open_ = false;
  bool claimed_ = false;
  std::optional<double> rate_;  // bytes per second
  std::optional<PortError> fault_;

  // The stream of this transaction.
  uint8_t pins_ = 0;         // the last byte queued
  size_t credit_ = 0;        // bytes of pins_ already standing toward the next hold
  std::vector<uint8_t> queue_;  // queued, not yet written
  uint64_t queued_ = 0;      // bytes queued since the claim
  uint64_t written_ = 0;     // of them written to the chip
  uint64_t read_ = 0;        // samples read back
  std::deque<Slot> slots_;
  std::vector<uint8_t> samples_;
  std::chrono::nanoseconds began_{};
};

}  // namespace qm
