// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/simulated_pager.h"

#include <algorithm>
#include <utility>

#include "image/block.h"
#include "image/fields.h"
#include "image/pager_registers.h"
#include "platform/cradle/cradle_cable.h"
#include "platform/hex_text.h"

namespace qm {

namespace {

// Status lines the cradle leaves alone read as set; only the data line moves.
constexpr uint8_t kStatusIdle = cable::drive(cable::kDataIn, cable::Level::high, 0x87);
// Once this many are stored, protocol_error() drops further ones, so the earliest errors are the
// ones kept.
constexpr size_t kMaxErrors = 1000;
// Where the pager keeps the image's agent code byte.
constexpr size_t kAgentIndex =
    field::agent_code.byte / kRowBytes * kPagerRowBytes + field::agent_code.byte % kRowBytes;

// The default image's pager part, carrying no agent yet.
SimulatedPager::Memory factory_memory() {
  WorkingBlock block = default_block();
  set(block, field::agent_code, 0);
  return pager_part(block);
}

}  // namespace

const SimulatedPager::Memory SimulatedPager::kFactoryMemory = factory_memory();

// No file is touched here: file_ takes and locks it at the first load or save, and makes it from
// kFactoryMemory if it is missing.
SimulatedPager::SimulatedPager(const Clock& clock, std::string file, FileSystem& files)
    : clock_(clock), file_(std::move(file), files, kFactoryMemory) {}

// Starts a transfer with the fault, the recorded writes and the pacing cleared, and the memory
// read anew from the file. errors_ and shortest_ carry over from earlier claims.
std::optional<PortError> SimulatedPager::claim() {
  fault_.reset();
  writes_.clear();
  paced_since_.reset();
  if (auto e = load()) return e;
  // The other agent's code is put in once, at the first claim after set_fault(). Later claims
  // leave alone what has been written since.
  if (new_agent_) {
    memory_[kAgentIndex] = *new_agent_;
    new_agent_.reset();
    return save();
  }
  return std::nullopt;
}

// Sets or clears every kind of fault, so a new fault replaces the one before and Kind::none
// removes it.
void SimulatedPager::set_fault(const CradleFault& f) {
  using Kind = CradleFault::Kind;
  set_cradle_empty(f.kind == Kind::empty);
  // Held low, the line carries no start or stop: the pager sees nothing.
  if (bool stuck = f.kind == Kind::stuck_low; stuck != data_stuck_low_) {
    data_stuck_low_ = stuck;
    leave_bus();
  }
  deaf_ = f.kind == Kind::no_ack;
  flaky_every_ = f.kind == Kind::flaky ? f.every : 0;
  // The flaky count starts again with each fault set.
  row_writes_ = 0;
  new_agent_.reset();
  if (f.kind == Kind::other_agent) new_agent_ = f.agent;
}

std::optional<PortError> SimulatedPager::set_memory(const Memory& m) {
  memory_ = m;
  return save();
}

void SimulatedPager::set_cradle_empty(bool empty) {
  // Without a change, a frame under way must not be broken off.
  if (empty == empty_) return;
  empty_ = empty;
  leave_bus();
}

// Drops the byte under way and any row bytes not yet committed; they never reach the memory.
// phase_ stays as it is until on_start() sets it.
void SimulatedPager::leave_bus() {
  lines_.leave_frame();
  shift_ = 0;
  read_addressed_ = false;
  pager_pulls_low_ = false;
  pending_count_ = 0;
}

void SimulatedPager::write_data(uint8_t value) {
  auto now = clock_.now();
  // Keeps the shortest wait between two writes: writes at 0, 10 and 14 microseconds leave 4. A
  // write in read mode ends the measuring until the next ordinary write.
  if (paced_since_) {
    auto gap = now - *paced_since_;
    if (!shortest_ || gap < *shortest_) shortest_ = gap;
  }
  if (cable::in_read_mode(value))
    paced_since_.reset();  // a byte read has no waits
  else
    paced_since_ = now;
  if (keep_writes_) writes_.push_back({now, value});

  // With no pager on the line the levels are still followed, but no clock, start or stop handler
  // of this object is called.
  if (empty_ || data_stuck_low_)
    lines_.follow(value);
  else
    lines_.wrote(value, *this);
}

uint8_t SimulatedPager::read_status() {
  return cable::drive(cable::kDataIn, bus_data_high() ? cable::Level::high : cable::Level::low, kStatusIdle);
}

// Right after the first clock of a frame the change is a repeated start or
// a stop, and during the ninth the stop that ends a read; once a second bit
// has been clocked the byte is under way.
void SimulatedPager::start_or_stop() {
  int bits = lines_.bits();
  if (lines_.in_frame() && bits >= 2 && bits <= 8)
    protocol_error("data moved while the clock was high, inside a byte (bit " + std::to_string(bits) + ")");
  // A row's bytes are only collected while they arrive; the start or stop after them is what
  // writes them to the memory.
  commit_row();
  read_addressed_ = false;
  pager_pulls_low_ = false;
}

void SimulatedPager::on_clock_rose() {
  if (!lines_.in_frame()) return;
  if (lines_.bits() <= 8) {
    // Bits come in highest first: shift_ 0x05 and a high line give 0x0B. While transmitting,
    // shift_ holds the byte being sent and must not change.
    if (phase_ != Phase::transmit) shift_ = static_cast<uint8_t>(shift_ << 1 | (bus_data_high() ? 1 : 0));
  } else if (phase_ == Phase::transmit) {
    // A low line on the ninth clock is the master asking for another byte.
    master_acked_ = !bus_data_high();
  }
}

void SimulatedPager::on_clock_fell() {
  if (!lines_.in_frame()) return;
  // Bit 0 is the highest. For 0x50 the pager pulls the line low at bit 0 and lets go at bit 1.
  auto drive = [this](int bit) { pager_pulls_low_ = (shift_ & (0x80 >> bit)) == 0; };
  int bits = lines_.bits();
  if (bits == 8) {
    // The ninth clock: the pager acknowledges a byte it takes, and lets go
    // of the line for the master's acknowledge of a byte it sent.
    pager_pulls_low_ = phase_ == Phase::transmit ? false : take_byte(shift_);
  } else if (bits == 9) {
    pager_pulls_low_ = false;
    shift_ = 0;
    // Sending begins after the acknowledge of a read address and goes on for as long as the master
    // acknowledges. Without that the pager ignores the bus until the next start.
    bool send = read_addressed_ || (phase_ == Phase::transmit && master_acked_);
    read_addressed_ = false;
    if (send) {
      phase_ = Phase::transmit;
      shift_ = next_read_byte();
      drive(0);
    } else if (phase_ == Phase::transmit) {
      phase_ = Phase::ignore;
    }
  } else if (phase_ == Phase::transmit && bits >= 1) {
    drive(bits);
  }
}

void SimulatedPager::on_start() {
  start_or_stop();
  phase_ = Phase::receive;
  shift_ = 0;
  registers_.start();
}

void SimulatedPager::on_stop() {
  start_or_stop();
  registers_.stop();
}

// Returns whether the pager acknowledges the byte. Once phase_ is ignore, bytes are refused
// without reaching the decoder, until a start sets it back to receive.
bool SimulatedPager::take_byte(uint8_t b) {
  using Kind = RegisterByte::Kind;
  if (phase_ != Phase::receive) return false;
  RegisterByte meant = registers_.byte(b);
  bool address = meant.kind == Kind::write_address || meant.kind == Kind::read_address ||
                 meant.kind == Kind::unknown_address;
  if (deaf_ && address) {
    phase_ = Phase::ignore;
    return false;
  }
  switch (meant.kind) {
    case Kind::write_address:
    case Kind::mode:
      return true;
    case Kind::read_address:
      // Only noted here: the pager may not drive data before the ninth clock has passed, so
      // on_clock_fell() makes the switch to transmit.
      read_addressed_ = true;
      return true;
    case Kind::unknown_address:
      protocol_error("byte " + hex(b) + " for an unknown address");
      phase_ = Phase::ignore;
      return false;
    case Kind::unknown_register:
      protocol_error("byte " + hex(b) + " for an unknown register");
      phase_ = Phase::ignore;
      return false;
    case Kind::register_select:
      if (meant.reg == kDataRegister) pending_count_ = 0;
      return true;
    case Kind::row_address:
      if (meant.row < 0) protocol_error("byte " + hex(b) + " is no row address");
      return true;
    case Kind::extra_byte:
      protocol_error("byte " + hex(b) + " after the one byte of register " + hex(meant.reg));
      return true;
    case Kind::row_data_written:
      // Acknowledged even when write_row_byte() rejects it; the master sees no difference, only
      // the error list does.
      write_row_byte(meant);
      return true;
    case Kind::row_data_read:
    case Kind::for_no_device:
    case Kind::for_no_register:
      break;
  }
  return false;
}

void SimulatedPager::write_row_byte(const RegisterByte& meant) {
  if (registers_.mode() != kModeWrite) {
    protocol_error("row data " + hex(meant.value) + " written in transfer mode " + hex(registers_.mode()));
  } else if (meant.row < 0) {
    protocol_error("row data " + hex(meant.value) + " with no row selected");
  } else if (meant.index >= kPagerRowBytes) {
    protocol_error("row data " + hex(meant.value) + " beyond the 6 bytes of a row");
  } else {
    pending_[static_cast<size_t>(meant.index)] = meant.value;
    // One past the last index stored, so index 2 makes 3 bytes to commit. A seventh byte is
    // refused, but the six before it stay pending.
    pending_count_ = meant.index + 1;
    pending_row_ = meant.row;
  }
}

// The decoder is told of each byte as the pager puts it on the bus.
uint8_t SimulatedPager::next_read_byte() {
  int row = registers_.read_row();
  int pos = registers_.read_index();
  // What a misplaced read gets: with all bits set the pager never pulls the line low.
  uint8_t b = 0xFF;
  if (row < 0) {
    protocol_error("a read with nothing selected");
  } else if (pos >= kPagerRowBytes) {
    protocol_error("a read past the end of row " + std::to_string(row));
  } else {
    // Rows lie one after another, 6 bytes each: row 2, position 3 is byte 15.
    int index = row * kPagerRowBytes + pos;
    b = memory_[static_cast<size_t>(index)];
    // Only the byte sent is changed; the memory keeps the true value.
    if (index == flip_index_) b ^= flip_mask_;
  }
  registers_.byte(b);
  return b;
}

void SimulatedPager::commit_row() {
  if (pending_count_ == 0) return;
  // The file was removed or replaced during the run, so the pager counts as taken out: this row is
  // lost and the cradle is empty from here on.
  if (out_with_file_ && !file_.still_named()) {
    pending_count_ = 0;
    set_cradle_empty(true);
    return;
  }
  ++row_writes_;
  // With flaky_every_ at 3, rows 3, 6 and 9 are dropped, though their bytes were already
  // acknowledged.
  bool dropped = flaky_every_ > 0 && row_writes_ % flaky_every_ == 0;
  if (!writes_fail_ && !dropped) {
    for (int i = 0; i < pending_count_; ++i) {
      int index = pending_row_ * kPagerRowBytes + i;
      if (stuck_byte_ && *stuck_byte_ == index) continue;
      memory_[static_cast<size_t>(index)] = pending_[static_cast<size_t>(i)];
    }
    // The bus handlers return nothing, so a failed save is kept in fault_. The first one stays
    // until the next claim().
    if (auto e = save(); e && !fault_) fault_ = e;
  }
  pending_count_ = 0;
}

std::optional<PortError> SimulatedPager::load() {
  if (auto e = file_.load(memory_)) return PortError{device(), *e};
  return std::nullopt;
}

std::optional<PortError> SimulatedPager::save() {
  if (auto e = file_.save(memory_)) return PortError{device(), *e};
  return std::nullopt;
}

void SimulatedPager::protocol_error(std::string what) {
  if (errors_.size() < kMaxErrors) errors_.push_back(std::move(what));
}

}  // namespace qm
