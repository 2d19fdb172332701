// SPDX-License-Identifier: GPL-2.0-or-later
#include "bus/bus_trace.h"

#include <cstdio>
#include <utility>

#include "image/pager_registers.h"
#include "image/register_decoder.h"
#include "platform/cradle/cradle_cable.h"
#include "platform/cradle/line_decoder.h"
#include "platform/hex_text.h"

namespace qm {

namespace {

std::string line_name(cable::Line line) {
  int bit = 0;
  while (bit < 7 && !(line.value & (1u << bit))) ++bit;
  return line.port == cable::Register::data ? "D" + std::to_string(bit) : "status bit " + std::to_string(bit);
}

bool high(cable::Line line, uint8_t reg) { return cable::level(line, reg) == cable::Level::high; }

std::string register_name(uint8_t reg) {
  switch (reg) {
    case kModeRegister:
      return "transfer mode";
    case kRowRegister:
      return "row address";
    default:
      return "row data";
  }
}

std::string row_place(const RegisterByte& b) {
  return "row " + std::to_string(b.row) + " byte " + std::to_string(b.index);
}

// What byte b meant, after its value.
std::string describe(const RegisterByte& b) {
  using Kind = RegisterByte::Kind;
  std::string h = hex(b.value);
  switch (b.kind) {
    case Kind::write_address:
      return h + " address, write";
    case Kind::read_address:
      return h + " address, read";
    case Kind::unknown_address:
      return h + " unknown address";
    case Kind::register_select:
      return h + " register: " + register_name(b.reg);
    case Kind::unknown_register:
      return h + " unknown register";
    case Kind::mode:
      return h + (b.value == kModeRead ? " mode: read" : b.value == kModeWrite ? " mode: write" : " mode: unknown");
    case Kind::row_address:
      return b.row < 0 ? h + " not a row address" : h + " row address: row " + std::to_string(b.row);
    case Kind::extra_byte:
      return h + " extra byte for the " + register_name(b.reg);
    case Kind::row_data_written:
      return b.row < 0 ? h + " row data, no row selected" : h + " row data: " + row_place(b);
    case Kind::row_data_read:
      return b.row < 0 ? h + " read, no row selected" : h + " read: " + row_place(b);
    case Kind::for_no_device:
      return h + " for no device";
    case Kind::for_no_register:
      return h + " for no register";
  }
  return h;
}

}  // namespace

// Follows the lines as the station sets them and the status register shows
// them, the way a device on the bus would, and names what it sees: starts,
// stops, and each byte with its acknowledge and the register or row it is for.
class BusTrace::Decoder final : private cable::LineListener {
 public:
  // What the last access showed.
  std::vector<std::string> events;
  // The start of the access before was the first half of a second stop.
  bool retract_start = false;

  void wrote(uint8_t value) {
    next_access();
    lines_.wrote(value, *this);
  }

  void read(uint8_t status) {
    next_access();
    bool line_high = high(cable::kDataIn, status);
    if (lines_.in_frame() && lines_.clock_high() && lines_.bits() >= 1) {
      // Where the station lets the line go, it is what the pager makes it.
      if (lines_.station_data_high()) sample_ = Sample{line_high, Origin::status};
      return;
    }
    events.push_back(line_high ? "data line high" : "data line low");
  }

  // True between the eighth clock of a byte the pager takes and the
  // station's next write, while the station leaves the line released: the
  // pager's acknowledge is on the line then, and only then.
  bool ack_window_open() const {
    return lines_.in_frame() && lines_.bits() == 8 && !lines_.clock_high() && lines_.station_data_high() &&
           !pager_sends() && !ack_;
  }
  void ack_sampled(uint8_t status) {
    next_access();
    ack_ = Sample{high(cable::kDataIn, status), Origin::status};
    events.push_back(ack_->high ? "ack window: data line high" : "ack window: data line low");
  }

  std::vector<std::string> summary() const {
    if (answer_bits_ == 0 || (answer_bits_low_ != 0 && answer_bits_low_ != answer_bits_)) return {};
    return {"status bit 3 stuck: the data line read " + std::string(answer_bits_low_ ? "low" : "high") +
            " at all " + std::to_string(answer_bits_) + " bits the pager was to send; no pager answered"};
  }

 private:
  enum class Origin { station, assumed, status };  // who set the line the clock saw
  struct Sample {
    bool high;
    Origin origin;
  };

  void next_access() {
    events.clear();
    retract_start = false;
    ++accesses_;
  }

  void on_clock_rose() override {
    just_started_ = false;
    if (!lines_.in_frame()) {
      events.push_back("clock pulse outside a frame");
      return;
    }
    // Without a status read the line is taken to be where the station left it.
    bool data_high = lines_.station_data_high();
    sample_ = Sample{data_high, data_high ? Origin::assumed : Origin::station};
  }

  void on_clock_fell() override {
    just_started_ = false;
    if (!lines_.in_frame() || lines_.bits() == 0 || !sample_) return;
    Sample s = *sample_;
    sample_.reset();
    if (lines_.bits() <= 8) {
      shift_ = static_cast<uint8_t>(shift_ << 1 | (s.high ? 1 : 0));
      if (pager_sends() && s.origin == Origin::status) {
        ++answer_bits_;
        if (!s.high) ++answer_bits_low_;
      }
      return;
    }
    byte_done(s);
  }

  void on_start() override {
    end_of_frame_part();
    events.push_back(lines_.in_frame() ? "repeated start" : "start");
    start_repeated_ = lines_.in_frame();
    just_started_ = true;
    start_access_ = accesses_;
    registers_.start();
  }

  void on_stop() override {
    end_of_frame_part();
    if (just_started_ && start_access_ == accesses_ - 1) {
      retract_start = true;
      events.push_back(start_repeated_ ? "stop" : "stop again");
    } else {
      events.push_back("stop");
    }
    just_started_ = false;
    registers_.stop();
  }

  // A start or stop ends the byte under way. The clock that is high then
  // only set the condition up, unless it is a ninth clock: the stop after a
  // byte read raises it with the data line low.
  void end_of_frame_part() {
    int bits = lines_.bits();
    if (lines_.in_frame() && bits == 9 && sample_)
      byte_done(*sample_);
    else if (lines_.in_frame() && bits >= 2)
      events.push_back("byte cut short after " + std::to_string(bits - 1) + " bits");
    shift_ = 0;
    sample_.reset();
    ack_.reset();
  }

  bool pager_sends() const { return registers_.pager_sends(); }

  void byte_done(Sample ack) {
    bool station_receives = pager_sends();
    if (ack_) ack = *ack_;
    std::string text = describe(registers_.byte(shift_)) + ", ";
    if (ack.origin == Origin::status)
      text += ack.high ? "NACK" : "ACK";
    else if (station_receives)
      text += ack.origin == Origin::station ? "station ACK" : "station NACK";
    else
      text += ack.origin == Origin::station ? "ack hidden" : "ack not read";
    events.push_back(std::move(text));
    shift_ = 0;
    ack_.reset();
  }

  int accesses_ = 0;

  cable::LineDecoder lines_;  // the lines as the station sets them
  bool just_started_ = false;  // a start and no clock edge since
  bool start_repeated_ = false;
  int start_access_ = 0;
  uint8_t shift_ = 0;
  std::optional<Sample> sample_;  // the line in this clock's high phase
  std::optional<Sample> ack_;     // the line read in the acknowledge window
  RegisterDecoder registers_;

  // Status bit 3 at the bits the pager was to send.
  int answer_bits_ = 0;
  int answer_bits_low_ = 0;
};

BusTrace::BusTrace(CradlePort& port, const Clock& clock, TraceWriter& out)
    : port_(port),
      clock_(clock),
      out_(out),
      decoder_(std::make_unique<Decoder>()),
      lookahead_(std::make_unique<Decoder>()) {
  out_.line(kTraceFirstLine);
  out_.line("# us: microseconds since the transaction began; data: the value written to the data");
  out_.line("# register; status: the status byte read; then the bus events those lines show.");
  out_.line("# The cable: clock on " + line_name(cable::kClock) + ", data on " + line_name(cable::kDataOut) +
            ", data read back on " + line_name(cable::kDataIn) + ", all inverted (a set bit is a low line).");
  out_.line("# The station holds the data line low through the ninth clock of every byte it sends,");
  out_.line("# so the pager's acknowledge shows only between a byte's eighth clock and the ninth, and");
  out_.line("# only when the eighth bit is a 1 (the station has let the line go): there the trace reads");
  out_.line("# the status itself, shown in parentheses, and the byte says ACK or NACK (0x4F, 0x07,");
  out_.line("# odd data). After a byte ending in a 0 bit, 0x4E among them, it says \"ack hidden\": a");
  out_.line("# NACK after 0x4E cannot be seen. An absent pager shows as NACK after 0x4F and in the");
  out_.line("# reads: status bit 3 stuck.");
  out_.flush();
}

BusTrace::~BusTrace() = default;

std::optional<PortError> BusTrace::claim() {
  auto error = port_.claim();
  if (error) {
    out_.line("== " + error->device + " could not be claimed: " + error->reason);
    out_.flush();
    return error;
  }
  in_transaction_ = true;
  began_ = port_now();
  decoder_ = std::make_unique<Decoder>();
  lookahead_ = std::make_unique<Decoder>();
  steps_.clear();
  own_samples_.clear();
  out_.line("== transaction " + std::to_string(++transactions_) + " on " + port_.device());
  out_.line("      us  data  status  bus");
  return std::nullopt;
}

void BusTrace::release() {
  if (!in_transaction_) {
    port_.release();
    return;
  }
  decode_steps();
  auto lasted = port_now() - began_;
  auto failed = port_.fault();
  port_.release();
  in_transaction_ = false;
  emit_held();
  if (failed) out_.line("== the port failed: " + failed->device + ": " + failed->reason);
  for (auto& s : decoder_->summary()) out_.line("== " + s);
  out_.line("== end of transaction " + std::to_string(transactions_) + " after " +
            std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(lasted).count()) + " us");
  out_.flush();
}

void BusTrace::set_lines(uint8_t value) {
  auto at = port_now();
  if (in_transaction_ && lookahead_->ack_window_open()) {
    // The line has had the whole hold to settle; the sample changes nothing
    // on the bus.
    uint8_t& status = own_samples_.emplace_back();
    port_.sample(status);
    lookahead_->ack_sampled(0);
    steps_.push_back({at, std::nullopt, &status, true});
  }
  port_.set_lines(value);
  if (!in_transaction_) return;
  lookahead_->wrote(value);
  steps_.push_back({at, value, nullptr, false});
}

void BusTrace::sample(uint8_t& status) {
  auto at = port_now();
  port_.sample(status);
  if (in_transaction_) steps_.push_back({at, std::nullopt, &status, false});
}

void BusTrace::flush(Platform& host) {
  port_.flush(host);
  decode_steps();
}

void BusTrace::decode_steps() {
  for (const Step& s : steps_) {
    if (s.data) {
      decoder_->wrote(*s.data);
      access(s.at, s.data, std::nullopt, false);
    } else if (s.own_read) {
      decoder_->ack_sampled(*s.status);
      access(s.at, std::nullopt, *s.status, true);
    } else {
      decoder_->read(*s.status);
      access(s.at, std::nullopt, *s.status, false);
    }
  }
  steps_.clear();
  own_samples_.clear();
}

void BusTrace::access(std::chrono::nanoseconds at, std::optional<uint8_t> data, std::optional<uint8_t> status,
                      bool own_read) {
  if (decoder_->retract_start && !held_events_.empty()) held_events_.pop_back();
  emit_held();
  char buf[40];
  auto us = std::chrono::duration_cast<std::chrono::microseconds>(at - began_).count();
  std::string shown = status ? hex(*status) : "";
  if (own_read) shown = "(" + shown + ")";
  std::snprintf(buf, sizeof buf, "%8lld  %-4s  %-6s", static_cast<long long>(us), data ? hex(*data).c_str() : "",
                shown.c_str());
  held_ = buf;
  held_events_ = decoder_->events;
}

void BusTrace::emit_held() {
  if (!held_) return;
  std::string text = std::move(*held_);
  held_.reset();
  for (size_t i = 0; i < held_events_.size(); ++i) text += (i == 0 ? "  " : "; ") + held_events_[i];
  while (!text.empty() && text.back() == ' ') text.pop_back();
  out_.line(text);
  held_events_.clear();
}

}  // namespace qm
