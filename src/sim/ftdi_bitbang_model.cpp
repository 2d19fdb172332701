// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/ftdi_bitbang_model.h"

#include <algorithm>
#include <limits>

namespace qm {

namespace {
// Plays the chip as a sequence of timed events on the host's clock. Calls that take a time first
// run the model up to it, so whatever was due earlier happens under the old settings. Bytes go
// from outs_ to tx_ and out through put_out, which leaves one sample in rx_ for each, and packets
// carry the samples into in_. Ended transfers gather in done_, which the caller must empty before
// run() moves time again.
constexpr double kNever = std::numeric_limits<double>::infinity();
constexpr uint8_t kSyncBitbang = 0x04;
// The modem and line status the chip puts before each packet's samples.
constexpr uint8_t kStatus[2] = {0x01, 0x60};
}  // namespace

void FtdiBitbangModel::set_bitmode(uint8_t outputs, uint8_t mode, double at) {
  advance(at);
  mode_ = mode;
  outputs_ = mode ? outputs : 0;
}

void FtdiBitbangModel::set_baud(double programmed, double at) {
  advance(at);
  // The documented figure is per baud asked of libftdi, a quarter of what
  // the chip is programmed for.
  rate_ = programmed / 4 * type_.bytes_per_baud * clock_factor;
  // clock_factor counts only here, so a change to it waits for the next set_baud. Until the first
  // call period_ is 0 and bytes go out with no time between them.
  period_ = 1e9 / rate_;
}

void FtdiBitbangModel::purge(double at) {
  advance(at);
  // Only the chip's own buffers are emptied: bytes still in outs_ arrive later, and samples
  // already moved to in_ stay there.
  tx_.clear();
  rx_.clear();
}

int FtdiBitbangModel::submit_out(std::vector<uint8_t> bytes, double at) {
  advance(at);
  int id = next_id_++;
  if (!present_) {
    done_.push_back({id, false, {}, true});
    return id;
  }
  outs_.push_back({id, std::move(bytes), 0, at + link_delay_ns});
  return id;
}

int FtdiBitbangModel::submit_in(size_t length, double at) {
  advance(at);
  int id = next_id_++;
  if (!present_) {
    done_.push_back({id, true, {}, true});
    return id;
  }
  in_ = In{id, length, {}, at + link_delay_ns};
  return id;
}

void FtdiBitbangModel::cancel(int id, double at) {
  advance(at);
  if (in_ && in_->id == id) {
    done_.push_back({id, true, std::move(in_->data), false, true});
    in_.reset();
  }
  for (auto it = outs_.begin(); it != outs_.end(); ++it)
    if (it->id == id) {
      done_.push_back({id, false, {}, false, true});
      outs_.erase(it);
      break;
    }
}

void FtdiBitbangModel::unplug(double at) {
  advance(at);
  go_away();
}

// Transfers under way end with gone set and no data, even samples already collected, which
// cancel() would hand over.
void FtdiBitbangModel::go_away() {
  present_ = false;
  for (Out& o : outs_) done_.push_back({o.id, false, {}, true});
  outs_.clear();
  if (in_) done_.push_back({in_->id, true, {}, true});
  in_.reset();
}

double FtdiBitbangModel::next_byte_at() const {
  if (!present_ || mode_ != kSyncBitbang || tx_.empty() || rx_.size() >= type_.rx_buffer) return kNever;
  // After a wait for bytes or for room next_out_ lies in the past; the byte then goes now, and the
  // periods missed are not made up.
  return std::max(next_out_, now_);
}

double FtdiBitbangModel::next_in_packet_at() const {
  if (!present_ || !in_) return kNever;
  size_t payload = type_.packet_size - 2;
  // With a packet_size of 64, 62 samples go as soon as the link is free, while 61 wait until the
  // latency time after the last packet.
  double due = rx_.size() >= payload ? in_->ready : std::max(in_->ready, last_packet_ + latency_ns_);
  return std::max(due, now_);
}

double FtdiBitbangModel::run(double limit) { return done_.empty() ? step(limit, true) : now_; }

double FtdiBitbangModel::step(double limit, bool stop_at_done) {
  while (!stop_at_done || done_.empty()) {
    double out_at = kNever;
    if (present_ && !outs_.empty()) {
      const Out& o = outs_.front();
      size_t n = std::min(type_.packet_size, o.bytes.size() - o.sent);
      // The chip refuses a packet it has no room for; the host tries again.
      if (deaf || tx_.size() + n <= type_.tx_buffer) out_at = std::max(o.ready, now_);
    }
    double byte_at = next_byte_at(), in_at = next_in_packet_at();
    double t = std::min({out_at, byte_at, in_at});
    // With nothing due t is infinite, so limit must be finite for the loop to end here.
    if (t > limit) {
      now_ = std::max(now_, limit);
      return now_;
    }
    now_ = t;
    // On a tie the byte goes first; the other events stay due at now_ and follow in the next
    // rounds.
    if (t == byte_at) {
      put_out(t);
    } else if (t == in_at) {
      size_t n = std::min(rx_.size(), type_.packet_size - 2);
      in_->data.insert(in_->data.end(), kStatus, kStatus + 2);
      for (size_t i = 0; i < n; ++i) {
        in_->data.push_back(rx_.front());
        rx_.pop_front();
      }
      last_packet_ = t;
      in_->ready = t + double(n + 2) / link_bytes_per_s * 1e9;
      // length counts the status bytes too: with packets of 64, a length of 128 ends after two
      // full packets holding 124 samples.
      if (n + 2 < type_.packet_size || in_->data.size() >= in_->length) finish_in(t);
    } else {
      Out& o = outs_.front();
      size_t n = std::min(type_.packet_size, o.bytes.size() - o.sent);
      // A deaf chip's transfers still end on time, but their bytes are dropped, so they yield no
      // samples.
      if (!deaf) tx_.insert(tx_.end(), o.bytes.begin() + long(o.sent), o.bytes.begin() + long(o.sent + n));
      o.sent += n;
      o.ready = t + double(n) / link_bytes_per_s * 1e9;
      if (o.sent == o.bytes.size()) {
        done_.push_back({o.id, false, {}});
        outs_.pop_front();
      }
    }
  }
  return now_;
}

void FtdiBitbangModel::finish_in(double) {
  done_.push_back({in_->id, true, std::move(in_->data)});
  in_.reset();
}

// The pins are sampled, then the next byte goes out: the sample shows the
// lines as the byte before left them.
void FtdiBitbangModel::put_out(double at) {
  uint8_t in = inputs ? inputs() : 0xFF;
  // Output pins read back what they drive, the others their input: outputs_ 0x0F, pins_ 0x05 and
  // in 0xA3 give 0xA5.
  rx_.push_back(static_cast<uint8_t>((pins_ & outputs_) | (in & ~outputs_)));
  uint8_t b = static_cast<uint8_t>(tx_.front() & outputs_);
  tx_.pop_front();
  bool changed = b != pins_;
  pins_ = b;
  double stretch = 1.0;
  if (variation > 0) stretch += std::uniform_real_distribution<double>(-variation, variation)(random_);
  next_out_ = at + period_ * stretch;
  ++bytes_out_;
  if (on_byte) on_byte(at, pins_, changed);
  if (unplug_after && bytes_out_ >= *unplug_after) go_away();
}

}  // namespace qm
