// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A printer port in front of another one that writes down every register
// access of every transaction (a claim begins one, its release ends it):
// the time since the claim, the value written or the status read, and the
// bus events the lines show, decoded through the cradle's cable description.
// Every call goes through to the port behind it unchanged; the one access of
// its own is a status read where the pager's acknowledge can be seen.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/printer_port.h"

namespace qm {

// Where the trace's lines go.
class TraceWriter {
 public:
  virtual ~TraceWriter() = default;
  virtual void line(std::string_view text) = 0;
  // A transaction ended: its lines may go to the disk now.
  virtual void flush() {}
};

class BusTrace : public PrinterPort {
 public:
  // Writes the header lines at once.
  BusTrace(PrinterPort& port, const Clock& clock, TraceWriter& out);
  ~BusTrace() override;

  std::string device() const override { return port_.device(); }
  std::optional<PortError> claim() override;
  void release() override;
  void write_data(uint8_t value) override;
  uint8_t read_status() override;
  std::optional<PortError> fault() const override { return port_.fault(); }

 private:
  class Decoder;  // bus events from the lines

  void access(std::chrono::nanoseconds at, std::optional<uint8_t> data, std::optional<uint8_t> status, bool own_read);
  void emit_held();

  PrinterPort& port_;
  const Clock& clock_;
  TraceWriter& out_;
  std::unique_ptr<Decoder> decoder_;

  bool in_transaction_ = false;
  int transactions_ = 0;
  std::chrono::nanoseconds began_{};

  // Each access's line waits for the next access: a start that a stop
  // follows at once turns out to be a second stop, and loses its "start".
  std::optional<std::string> held_;
  std::vector<std::string> held_events_;
};

}  // namespace qm
