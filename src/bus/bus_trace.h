// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A cradle port in front of another one that writes down every step of
// every transaction (a claim begins one, its release ends it): the time
// since the claim on the port's own clock, the lines set or the status
// sampled, and the bus events the lines show, decoded through the cradle's
// cable description. Every step goes through to the port behind it
// unchanged; the one step of its own is a sample where the pager's
// acknowledge can be seen. Samples are decoded once the port has them, at
// each flush.

#include <chrono>
#include <cstdint>
#include <memory>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/cradle_port.h"

namespace qm {

// The trace's first line: what a file must begin with to be taken for an
// earlier trace, and so be emptied for a new one.
inline constexpr std::string_view kTraceFirstLine =
    "# qmprog bus trace: every register access of every transaction on the cradle's port.";

// Where the trace's lines go.
class TraceWriter {
 public:
  virtual ~TraceWriter() = default;
  virtual void line(std::string_view text) = 0;
  // A transaction ended: its lines may go to the disk now.
  virtual void flush() {}
};

class BusTrace : public CradlePort {
 public:
  // Writes the header lines at once.
  BusTrace(CradlePort& port, const Clock& clock, TraceWriter& out);
  ~BusTrace() override;

  std::string device() const override { return port_.device(); }
  std::string kind() const override { return port_.kind(); }
  std::optional<PortError> claim() override;
  void release() override;
  void set_lines(uint8_t value) override;
  void hold(unsigned ms, Platform& host) override { port_.hold(ms, host); }
  void sample(uint8_t& status) override;
  void flush(Platform& host) override;
  std::chrono::nanoseconds line_time(std::chrono::nanoseconds host_now) const override {
    return port_.line_time(host_now);
  }
  std::optional<PortError> fault() const override { return port_.fault(); }

 private:
  class Decoder;  // bus events from the lines

  // A step as it went to the port; a sample's value is there after a flush.
  struct Step {
    std::chrono::nanoseconds at;
    std::optional<uint8_t> data;
    const uint8_t* status = nullptr;
    bool own_read = false;
  };

  std::chrono::nanoseconds port_now() const { return port_.line_time(clock_.now()); }
  void decode_steps();
  void access(std::chrono::nanoseconds at, std::optional<uint8_t> data, std::optional<uint8_t> status, bool own_read);
  void emit_held();

  CradlePort& port_;
  const Clock& clock_;
  TraceWriter& out_;
  std::unique_ptr<Decoder> decoder_;
  // Follows the lines as they are set, to know the acknowledge windows
  // before the samples are in.
  std::unique_ptr<Decoder> lookahead_;
  std::vector<Step> steps_;
  std::deque<uint8_t> own_samples_;

  bool in_transaction_ = false;
  int transactions_ = 0;
  std::chrono::nanoseconds began_{};

  // Each access's line waits for the next access: a start that a stop
  // follows at once turns out to be a second stop, and loses its "start".
  std::optional<std::string> held_;
  std::vector<std::string> held_events_;
};

}  // namespace qm
