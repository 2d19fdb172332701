// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// An FTDI chip in synchronous bit-bang mode on a USB link, from FTDI's
// documents: the host's bytes reach the chip in bulk packets while its
// buffer has room; the chip puts one byte out per period of its byte clock
// (bytes_per_baud for each baud asked of libftdi: FTDI's figure for the R
// chips, our assumption for the H chips; real anywhere from a quarter of
// that to four times it, with a per-byte variation where the clock is not
// locked to the USB's, and bytes stretched one way), sampling its pins
// just before, and only while it has room for the sample; the samples go
// back in packets of packet_size with 2 status bytes first, sent when a
// packet's payload is full or the latency timer runs out (then as short
// as it is, status bytes alone when there are no samples). A transfer in
// ends at a short packet or once its length is in; transfers queued on an
// endpoint are served in turn. A full-speed link is half-duplex: packets
// either way share its rate. Times are in nanoseconds on the host's clock.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <random>
#include <vector>

#include "platform/cradle/ftdi_chip.h"

namespace qm {

class FtdiBitbangModel {
 public:
  explicit FtdiBitbangModel(const FtdiChipType& type)
      : link_bytes_per_s(type.packet_size == 512 ? 40e6 : 1e6), type_(type) {}

  // The real clock against the documented figure, and its per-byte variation
  // (0.04: each byte's period within 4 % of the mean).
  double clock_factor = 1.0;
  double variation = 0.0;
  // Bytes stretched one way only (a divided clock not synced to the USB's
  // may lengthen a byte and never shorten one): each byte, with
  // probability share, lasts factor times its period.
  struct Stretch {
    double share, factor;
  };
  std::vector<Stretch> stretches;
  // A chip whose byte rate ignores the divisor: bytes per second.
  std::optional<double> fixed_rate;
  // Packet bytes per second, both ways together: a full-speed link (64-byte
  // packets) carries about 1 MB/s, a high-speed one (512) some 40 MB/s.
  double link_bytes_per_s;
  double link_delay_ns = 125e3;     // from a submission to the chip, and from a transfer's end to the host
  // The chip takes no bytes from the host (a chip that never answers).
  bool deaf = false;

  // The pins' input levels, read at each sample; each byte put out, at its time.
  std::function<uint8_t()> inputs;
  std::function<void(double at, uint8_t pins, bool changed)> on_byte;

  const FtdiChipType& type() const { return type_; }
  void set_latency(double ms) { latency_ns_ = ms * 1e6; }
  // mode: 0 reset (the pins are inputs again), 4 synchronous bit-bang.
  void set_bitmode(uint8_t outputs, uint8_t mode, double at);
  uint8_t bitmode() const { return mode_; }
  // The baud rate the chip was programmed for (libftdi's, four times what
  // it was asked in bit-bang).
  void set_baud(double programmed, double at);
  void purge(double at);
  double byte_rate() const { return rate_; }  // mean bytes per second, stretches aside

  struct Done {
    int id;
    bool in;
    std::vector<uint8_t> data;  // in: as it came, with the status bytes
    bool gone = false;
    bool cancelled = false;
    bool timed_out = false;
    size_t sent = 0;  // out: bytes the chip took
    double at = 0;    // when the host sees it
  };
  // timeout_ns: the transfer ends there with what it carried (libusb's
  // transfer timeout); 0 for none.
  int submit_out(std::vector<uint8_t> bytes, double at, double timeout_ns = 0);
  int submit_in(size_t length, double at, double timeout_ns = 0);
  void cancel(int id, double at);
  // Runs the chip up to the first transfer that ends, or up to limit;
  // returns the time reached. What ended is in done().
  double run(double limit);
  std::vector<Done>& done() { return done_; }
  bool idle() const { return outs_.empty() && ins_.empty(); }

  void unplug(double at);
  bool present() const { return present_; }
  uint64_t bytes_out() const { return bytes_out_; }
  std::optional<uint64_t> unplug_after;  // bytes put out

 private:
  struct Out {
    int id;
    std::vector<uint8_t> bytes;
    size_t sent = 0;
    double ready;  // when the next packet may go
    double deadline;
  };
  struct In {
    int id;
    size_t length;
    std::vector<uint8_t> data;
    double ready;
    double deadline;
  };
  void advance(double at) { step(at, false); }
  double step(double limit, bool stop_at_done);
  void go_away();
  double next_byte_at() const;
  double next_in_packet_at() const;
  double next_timeout() const;
  void put_out(double at);
  void end(Done d, double at);
  void finish_in(double at);

  const FtdiChipType& type_;
  bool present_ = true;
  uint8_t mode_ = 0, outputs_ = 0, pins_ = 0;
  double rate_ = 0, period_ = 0, latency_ns_ = 16e6;
  double next_out_ = 0, last_packet_ = 0, now_ = 0, link_free_ = 0;
  std::deque<uint8_t> tx_, rx_;
  std::deque<Out> outs_;
  std::deque<In> ins_;
  std::vector<Done> arriving_;  // ended, on their way to the host
  std::vector<Done> done_;
  int next_id_ = 1;
  uint64_t bytes_out_ = 0;
  std::mt19937 random_{24};
};

}  // namespace qm
