// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/ftdi_bitbang_model.h"

#include <algorithm>
#include <limits>

namespace qm {

namespace {
// Plays the chip as a queue of events on a nanosecond clock, one event per pass of step(). Calls
// that change the chip or its transfers first run advance(), so that everything due by then
// happens under the old settings. Bytes go from the front of outs_ into tx_, put_out() sets them
// on the pins and stores a sample in rx_, and the samples leave in packets to the front of ins_.
// An ended transfer reaches done_ at once, or waits in arriving_ until the host may see it. run()
// stops as soon as done_ holds something.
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
  rate_ = fixed_rate ? *fixed_rate : programmed / 4 * type_.bytes_per_baud * clock_factor;
  // Nanoseconds per byte: 200,000 bytes a second give 5000. A byte already going out keeps its old
  // length, as next_out_ is not worked out again.
  period_ = 1e9 / rate_;
}

void FtdiBitbangModel::purge(double at) {
  advance(at);
  // Only the chip's buffers are emptied. Transfers still queued stay, and samples already moved
  // into a transfer are kept.
  tx_.clear();
  rx_.clear();
}

int FtdiBitbangModel::submit_out(std::vector<uint8_t> bytes, double at, double timeout_ns) {
  advance(at);
  int id = next_id_++;
  if (!present_) {
    end({id, false, {}, true}, at);
    return id;
  }
  outs_.push_back({id, std::move(bytes), 0, at + link_delay_ns, timeout_ns > 0 ? at + timeout_ns : kNever});
  return id;
}

int FtdiBitbangModel::submit_in(size_t length, double at, double timeout_ns) {
  advance(at);
  int id = next_id_++;
  if (!present_) {
    end({id, true, {}, true}, at);
    return id;
  }
  ins_.push_back({id, length, {}, at + link_delay_ns, timeout_ns > 0 ? at + timeout_ns : kNever});
  return id;
}

// The host sees a cancelled transfer end at once, with what it carried.
void FtdiBitbangModel::cancel(int id, double at) {
  // This may itself end the transfer. Its id is then in neither queue and the cancel does nothing.
  advance(at);
  for (auto it = ins_.begin(); it != ins_.end(); ++it)
    if (it->id == id) {
      Done d{id, true, std::move(it->data)};
      d.cancelled = true;
      ins_.erase(it);
      end(std::move(d), at);
      return;
    }
  for (auto it = outs_.begin(); it != outs_.end(); ++it)
    if (it->id == id) {
      Done d{id, false, {}};
      d.cancelled = true;
      d.sent = it->sent;
      outs_.erase(it);
      end(std::move(d), at);
      return;
    }
}

void FtdiBitbangModel::unplug(double at) {
  advance(at);
  go_away();
}

void FtdiBitbangModel::go_away() {
  present_ = false;
  // Ended at now_, so these go straight to done_. Transfers already in arriving_ still reach the
  // host at their own time.
  for (Out& o : outs_) end({o.id, false, {}, true}, now_);
  outs_.clear();
  for (In& i : ins_) end({i.id, true, {}, true}, now_);
  ins_.clear();
}

// Seen by the host at `at`: at once for what the host ends itself, a link
// delay after the chip's last packet otherwise.
void FtdiBitbangModel::end(Done d, double at) {
  d.at = at;
  if (at <= now_)
    done_.push_back(std::move(d));
  else
    arriving_.push_back(std::move(d));
}

double FtdiBitbangModel::next_byte_at() const {
  // With rx_ full the chip stops putting bytes out, so no sample is lost; it goes on once a packet
  // in makes room.
  if (!present_ || mode_ != kSyncBitbang || tx_.empty() || rx_.size() >= type_.rx_buffer) return kNever;
  return std::max(next_out_, now_);
}

double FtdiBitbangModel::next_in_packet_at() const {
  if (!present_ || ins_.empty()) return kNever;
  size_t payload = type_.packet_size - 2;
  const In& in = ins_.front();
  // A full payload goes as soon as the transfer is ready, a smaller one only when the latency has
  // passed since the last packet. With 64-byte packets, 62 samples are a full payload.
  double due = rx_.size() >= payload ? in.ready : std::max(in.ready, last_packet_ + latency_ns_);
  return std::max({due, link_free_, now_});
}

double FtdiBitbangModel::next_timeout() const {
  double t = kNever;
  for (const Out& o : outs_) t = std::min(t, o.deadline);
  for (const In& i : ins_) t = std::min(t, i.deadline);
  return std::max(t, now_);
}

// Time stands still while done_ holds anything, so the caller must empty done() before the next
// run.
double FtdiBitbangModel::run(double limit) { return done_.empty() ? step(limit, true) : now_; }

double FtdiBitbangModel::step(double limit, bool stop_at_done) {
  while (!stop_at_done || done_.empty()) {
    double out_at = kNever;
    if (present_ && !outs_.empty()) {
      const Out& o = outs_.front();
      size_t n = std::min(type_.packet_size, o.bytes.size() - o.sent);
      // The chip refuses a packet it has no room for; the host tries again.
      if (deaf || tx_.size() + n <= type_.tx_buffer) out_at = std::max({o.ready, link_free_, now_});
    }
    double arrive_at = kNever;
    for (const Done& d : arriving_) arrive_at = std::min(arrive_at, d.at);
    double byte_at = next_byte_at(), in_at = next_in_packet_at(), timeout_at = next_timeout();
    // Each time is at least now_, so an overdue event happens now and the clock never goes back.
    double t = std::min({out_at, byte_at, in_at, timeout_at, std::max(arrive_at, now_)});
    if (t > limit) {
      now_ = std::max(now_, limit);
      return now_;
    }
    now_ = t;
    // The order of these branches settles ties. The timeout comes last, so a transfer whose final
    // packet falls exactly on its deadline still ends normally.
    if (t >= arrive_at) {
      auto it = std::min_element(arriving_.begin(), arriving_.end(),
                                 [](const Done& a, const Done& b) { return a.at < b.at; });
      done_.push_back(std::move(*it));
      arriving_.erase(it);
    } else if (t == byte_at) {
      put_out(t);
    } else if (t == in_at) {
      In& in = ins_.front();
      size_t n = std::min(rx_.size(), type_.packet_size - 2);
      in.data.insert(in.data.end(), kStatus, kStatus + 2);
      for (size_t i = 0; i < n; ++i) {
        in.data.push_back(rx_.front());
        rx_.pop_front();
      }
      last_packet_ = t;
      // Both directions push link_free_ on, which makes them share the link: 64 bytes at 1e6 bytes
      // a second keep it busy for 64,000 ns.
      link_free_ = t + double(n + 2) / link_bytes_per_s * 1e9;
      if (n + 2 < type_.packet_size || in.data.size() >= in.length) finish_in(link_free_);
    } else if (t == out_at) {
      Out& o = outs_.front();
      size_t n = std::min(type_.packet_size, o.bytes.size() - o.sent);
      // A deaf chip drops the bytes, yet they count as sent and the transfer ends as usual.
      if (!deaf) tx_.insert(tx_.end(), o.bytes.begin() + long(o.sent), o.bytes.begin() + long(o.sent + n));
      o.sent += n;
      link_free_ = t + double(n) / link_bytes_per_s * 1e9;
      // The transfer ends when its last byte is in the chip's buffer, which may be well before
      // that byte reaches the pins.
      if (o.sent == o.bytes.size()) {
        Done d{o.id, false, {}};
        d.sent = o.sent;
        outs_.pop_front();
        end(std::move(d), link_free_ + link_delay_ns);
      }
    } else {
      // A transfer's timeout: it ends with what it carried.
      for (auto it = outs_.begin(); it != outs_.end(); ++it)
        if (it->deadline <= t) {
          Done d{it->id, false, {}};
          d.timed_out = true;
          d.sent = it->sent;
          outs_.erase(it);
          end(std::move(d), t);
          break;
        }
      // At most one transfer each way ends per pass; others with the same deadline follow in the
      // next passes.
      for (auto it = ins_.begin(); it != ins_.end(); ++it)
        if (it->deadline <= t) {
          Done d{it->id, true, std::move(it->data)};
          d.timed_out = true;
          ins_.erase(it);
          end(std::move(d), t);
          break;
        }
    }
  }
  return now_;
}

void FtdiBitbangModel::finish_in(double at) {
  Done d{ins_.front().id, true, std::move(ins_.front().data)};
  ins_.pop_front();
  end(std::move(d), at + link_delay_ns);
}

// The pins are sampled, then the next byte goes out: the sample shows the
// lines as the byte before left them.
void FtdiBitbangModel::put_out(double at) {
  uint8_t in = inputs ? inputs() : 0xFF;
  // Output pins read back what the chip drives, the others what inputs gives: outputs_ 0x0F, pins_
  // 0x05 and in 0xA3 make 0xA5.
  rx_.push_back(static_cast<uint8_t>((pins_ & outputs_) | (in & ~outputs_)));
  uint8_t b = static_cast<uint8_t>(tx_.front() & outputs_);
  tx_.pop_front();
  bool changed = b != pins_;
  pins_ = b;
  double stretch = 1.0;
  if (variation > 0) stretch += std::uniform_real_distribution<double>(-variation, variation)(random_);
  // Each entry is drawn on its own, so one byte can be stretched by several factors multiplied
  // together.
  for (const Stretch& s : stretches)
    if (std::uniform_real_distribution<double>(0, 1)(random_) < s.share) stretch *= s.factor;
  next_out_ = at + period_ * stretch;
  ++bytes_out_;
  if (on_byte) on_byte(at, pins_, changed);
  // Last, so that on_byte still sees the byte that brings the count to the limit.
  if (unplug_after && bytes_out_ >= *unplug_after) go_away();
}

}  // namespace qm
