// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A pager in its cradle, behind a printer port that exists only in memory.
// It sees nothing but the data-register writes and answers only through
// status bit 3, through the cradle's inverting cable, and follows the bus
// like a real device at addresses 0x4E/0x4F. Its memory (8 rows of 6 bytes)
// lives in a PagerFile.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/block.h"
#include "image/register_decoder.h"
#include "platform/clock.h"
#include "platform/cradle/line_decoder.h"
#include "platform/cradle/printer_port.h"
#include "platform/file_system.h"
#include "sim/cradle_fault.h"
#include "sim/pager_file.h"

namespace qm {

class SimulatedPager : public PrinterPort, private cable::LineListener {
 public:
  using Memory = PagerPart;

  // The memory a pager leaves the factory with.
  static const Memory kFactoryMemory;

  // Why a file cannot hold the memory.
  static constexpr std::string_view kWrongSize = PagerFile::kWrongSize;

  struct Write {
    std::chrono::nanoseconds at;
    uint8_t value;
  };

  // Times come from clock. FILE, through files, is taken at the first claim,
  // created factory-fresh when it does not exist, and held until the pager
  // goes; it is read at each claim and replaced whole at each write.
  SimulatedPager(const Clock& clock, std::string file, FileSystem& files);
  ~SimulatedPager() override = default;
  SimulatedPager(const SimulatedPager&) = delete;
  SimulatedPager& operator=(const SimulatedPager&) = delete;

  // sim:FILE, as the window title, the log and the messages name it.
  std::string device() const override { return "sim:" + file_.name(); }
  std::optional<PortError> claim() override;
  void release() override {}
  void write_data(uint8_t value) override;
  uint8_t read_status() override;
  std::optional<PortError> fault() const override { return fault_; }

  const Memory& memory() const { return memory_; }
  // Puts a pager with this memory in the cradle (and in the file).
  std::optional<PortError> set_memory(const Memory& m);

  // Fault modes.
  // The data line floats high. A pager taken out or put back is in no
  // transfer: it holds no line and has lost any half-sent row.
  void set_cradle_empty(bool empty);
  void set_writes_fail(bool fail) { writes_fail_ = fail; }  // no write takes
  // The pager leaves the cradle when its file is removed or replaced by
  // another: a row written after that finds no pager.
  void set_out_with_its_file(bool out) { out_with_file_ = out; }
  void set_stuck_byte(std::optional<int> index) { stuck_byte_ = index; }  // that byte (0..47) never changes
  // Every read of memory byte index (0..47) comes back with these bits flipped.
  void set_read_flip(int index, uint8_t mask) { flip_index_ = index, flip_mask_ = mask; }
  // A cradle fault as --fault names it. Another agent's pager is put in the
  // cradle (and its file) at the next claim.
  void set_fault(const CradleFault& f);

  // What a test or a bench asks afterwards.
  const std::vector<std::string>& protocol_errors() const { return errors_; }
  // Shortest time between a write that must be followed by 1 ms (every write
  // outside a byte read) and the next one, over the pager's whole life.
  std::optional<std::chrono::nanoseconds> shortest_interval() const { return shortest_; }
  // Data-register writes since the last claim.
  const std::vector<Write>& writes() const { return writes_; }
  void keep_writes(bool keep) { keep_writes_ = keep; }

 private:
  // Whether the pager takes the bytes of the frame under way, sends its
  // own, or has dropped out of the frame.
  enum class Phase { receive, transmit, ignore };

  bool data_line_high(bool station_high) const override {
    return !data_stuck_low_ && station_high && !pager_pulls_low_;
  }
  void on_start() override;
  void on_stop() override;
  void on_clock_rose() override;
  void on_clock_fell() override;
  void leave_bus();  // out of any transfer: no line held, no half-sent row
  void start_or_stop();
  bool take_byte(uint8_t b);  // returns the acknowledge
  void write_row_byte(const RegisterByte& meant);
  uint8_t next_read_byte();
  void commit_row();
  std::optional<PortError> load();
  std::optional<PortError> save();
  void protocol_error(std::string what);
  bool bus_data_high() const { return data_line_high(lines_.station_data_high()); }

  const Clock& clock_;
  PagerFile file_;
  Memory memory_ = kFactoryMemory;
  std::optional<PortError> fault_;

  bool empty_ = false;
  bool writes_fail_ = false;
  bool out_with_file_ = false;
  std::optional<int> stuck_byte_;
  int flip_index_ = -1;
  uint8_t flip_mask_ = 0;
  bool data_stuck_low_ = false;
  bool deaf_ = false;  // answers no address
  int flaky_every_ = 0;
  long row_writes_ = 0;
  std::optional<uint8_t> new_agent_;  // put in at the next claim

  cable::LineDecoder lines_;
  bool pager_pulls_low_ = false;

  // Bus device.
  Phase phase_ = Phase::receive;
  uint8_t shift_ = 0;
  bool read_addressed_ = false;  // the frame that just ended was address 0x4F
  bool master_acked_ = false;

  RegisterDecoder registers_;
  std::array<uint8_t, kPagerRowBytes> pending_{};
  int pending_count_ = 0;
  int pending_row_ = -1;

  std::vector<std::string> errors_;
  std::optional<std::chrono::nanoseconds> shortest_;
  std::optional<std::chrono::nanoseconds> paced_since_;  // last write that must be followed by 1 ms
  std::vector<Write> writes_;
  bool keep_writes_ = true;
};

}  // namespace qm
