// SPDX-License-Identifier: GPL-2.0-or-later
#include "sim/simulated_pager.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "image/block.h"
#include "image/fields.h"
#include "image/pager_registers.h"
#include "platform/cradle/cradle_cable.h"
#include "platform/error_text.h"
#include "platform/hex_text.h"
#include "platform/host/replace_file.h"

namespace qm {

namespace {

// Status lines the cradle leaves alone read as set; only the data line moves.
constexpr uint8_t kStatusIdle = cable::drive(cable::kDataIn, cable::Level::high, 0x87);
constexpr size_t kMaxErrors = 1000;
// Rounds of "the name was replaced while it was being locked" before giving up.
constexpr int kTakeAttempts = 8;
// Where the pager keeps the image's agent code byte.
constexpr size_t kAgentIndex =
    field::agent_code.byte / kRowBytes * kPagerRowBytes + field::agent_code.byte % kRowBytes;

// Locked before it takes the name, so the lock never lapses. Not synced: a
// pager in a file needs to survive a kill, not a power cut, and a
// programming run writes it eight times.
Replacement kept_memory(uint32_t mode) {
  Replacement how;
  how.mode = mode;
  how.lock = true;
  how.durable = false;
  return how;
}


// The default image's pager part, carrying no agent yet.
SimulatedPager::Memory factory_memory() {
  WorkingBlock block = default_block();
  set(block, field::agent_code, 0);
  return pager_part(block);
}

}  // namespace

const SimulatedPager::Memory SimulatedPager::kFactoryMemory = factory_memory();

SimulatedPager::SimulatedPager(const Clock& clock, std::string file, FileSystem& files)
    : clock_(clock), file_(std::move(file)), fs_(&files) {}

SimulatedPager::~SimulatedPager() {
  if (fd_ >= 0) fs_->close(fd_);
}

std::optional<PortError> SimulatedPager::claim() {
  fault_.reset();
  writes_.clear();
  paced_since_.reset();
  if (auto e = load()) return e;
  if (new_agent_) {
    memory_[kAgentIndex] = *new_agent_;
    new_agent_.reset();
    return save();
  }
  return std::nullopt;
}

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
  row_writes_ = 0;
  new_agent_.reset();
  if (f.kind == Kind::other_agent) new_agent_ = f.agent;
}

std::optional<PortError> SimulatedPager::set_memory(const Memory& m) {
  memory_ = m;
  return save();
}

void SimulatedPager::set_cradle_empty(bool empty) {
  if (empty == empty_) return;
  empty_ = empty;
  leave_bus();
}

void SimulatedPager::leave_bus() {
  lines_.leave_frame();
  shift_ = 0;
  read_addressed_ = false;
  pager_pulls_low_ = false;
  pending_count_ = 0;
}

void SimulatedPager::write_data(uint8_t value) {
  auto now = clock_.now();
  if (paced_since_) {
    auto gap = now - *paced_since_;
    if (!shortest_ || gap < *shortest_) shortest_ = gap;
  }
  if (cable::in_read_mode(value))
    paced_since_.reset();  // a byte read has no waits
  else
    paced_since_ = now;
  if (keep_writes_) writes_.push_back({now, value});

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
  commit_row();
  read_addressed_ = false;
  pager_pulls_low_ = false;
}

void SimulatedPager::on_clock_rose() {
  if (!lines_.in_frame()) return;
  if (lines_.bits() <= 8) {
    if (phase_ != Phase::transmit) shift_ = static_cast<uint8_t>(shift_ << 1 | (bus_data_high() ? 1 : 0));
  } else if (phase_ == Phase::transmit) {
    master_acked_ = !bus_data_high();
  }
}

void SimulatedPager::on_clock_fell() {
  if (!lines_.in_frame()) return;
  auto drive = [this](int bit) { pager_pulls_low_ = (shift_ & (0x80 >> bit)) == 0; };
  int bits = lines_.bits();
  if (bits == 8) {
    // The ninth clock: the pager acknowledges a byte it takes, and lets go
    // of the line for the master's acknowledge of a byte it sent.
    pager_pulls_low_ = phase_ == Phase::transmit ? false : take_byte(shift_);
  } else if (bits == 9) {
    pager_pulls_low_ = false;
    shift_ = 0;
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
    pending_count_ = meant.index + 1;
    pending_row_ = meant.row;
  }
}

// The decoder is told of each byte as the pager puts it on the bus.
uint8_t SimulatedPager::next_read_byte() {
  int row = registers_.read_row();
  int pos = registers_.read_index();
  uint8_t b = 0xFF;
  if (row < 0) {
    protocol_error("a read with nothing selected");
  } else if (pos >= kPagerRowBytes) {
    protocol_error("a read past the end of row " + std::to_string(row));
  } else {
    int index = row * kPagerRowBytes + pos;
    b = memory_[static_cast<size_t>(index)];
    if (index == flip_index_) b ^= flip_mask_;
  }
  registers_.byte(b);
  return b;
}

void SimulatedPager::commit_row() {
  if (pending_count_ == 0) return;
  ++row_writes_;
  bool dropped = flaky_every_ > 0 && row_writes_ % flaky_every_ == 0;
  if (!writes_fail_ && !dropped) {
    for (int i = 0; i < pending_count_; ++i) {
      int index = pending_row_ * kPagerRowBytes + i;
      if (stuck_byte_ && *stuck_byte_ == index) continue;
      memory_[static_cast<size_t>(index)] = pending_[static_cast<size_t>(i)];
    }
    if (auto e = save(); e && !fault_) fault_ = e;
  }
  pending_count_ = 0;
}

PortError SimulatedPager::file_error(const char* doing, int negative_errno) const {
  return PortError{device(), std::string(doing) + " the pager file: " + error_text(negative_errno)};
}

// Opens and locks the file for the pager's life. A file replaced between
// the open and the lock is not the one the name holds: take that one then.
std::optional<PortError> SimulatedPager::take_file() {
  for (int attempt = 0; attempt < kTakeAttempts; ++attempt) {
    path_ = fs_->resolve(file_);
    FileInfo named;
    int rc = fs_->stat(path_, named);
    if (rc == -ENOENT) {
      int fd = -1;
      Replacement fresh = kept_memory(fs_->new_file_mode());
      fresh.only_if_missing = true;
      rc = replace_file(*fs_, path_, kFactoryMemory, fresh, &fd);
      if (rc == -EEXIST) continue;  // another station made it meanwhile
      if (rc < 0) return file_error("cannot write", rc);
      fd_ = fd;
      return std::nullopt;
    }
    if (rc < 0) return file_error("cannot read", rc);
    if (!named.regular) return PortError{device(), std::string(kNotRegularFile)};

    int fd = fs_->open(path_, OpenFor::updating);
    if (fd == -ENOENT) continue;
    if (fd < 0) return file_error("cannot read", fd);
    FileInfo opened;
    rc = fs_->fstat(fd, opened);
    if (rc == 0 && !opened.regular) {
      fs_->close(fd);
      return PortError{device(), std::string(kNotRegularFile)};
    }
    if (rc == 0) rc = fs_->lock(fd);
    if (rc < 0) {
      fs_->close(fd);
      if (rc == -EWOULDBLOCK) return PortError{device(), "in use by another station"};
      return file_error("cannot lock", rc);
    }
    if (fs_->stat(path_, named) == 0 && named.same_file(opened)) {
      fd_ = fd;
      return std::nullopt;
    }
    fs_->close(fd);
  }
  return PortError{device(), "the pager file keeps being replaced"};
}

std::optional<PortError> SimulatedPager::load() {
  if (fd_ < 0) {
    if (auto e = take_file()) return e;
  }
  std::array<uint8_t, kImageRows * kPagerRowBytes + 1> m{};  // one more, to see a longer file
  long got = fs_->read_at(fd_, 0, m);
  if (got < 0) return file_error("cannot read", static_cast<int>(got));
  if (got != kImageRows * kPagerRowBytes) return PortError{device(), std::string(kWrongSize)};
  std::copy_n(m.begin(), memory_.size(), memory_.begin());
  return std::nullopt;
}

// A new file takes the name whole, so a station killed mid-write leaves the
// old memory or the new, never a part; the lock goes with the new file.
std::optional<PortError> SimulatedPager::save() {
  if (fd_ < 0) {
    if (auto e = take_file()) return e;
  }
  FileInfo old;
  uint32_t mode = fs_->fstat(fd_, old) == 0 ? old.mode & ~kSetIdAndSticky : fs_->new_file_mode();
  int fd = -1;
  int rc = replace_file(*fs_, path_, memory_, kept_memory(mode), &fd);
  if (rc < 0) return file_error("cannot write", rc);
  fs_->close(fd_);
  fd_ = fd;
  return std::nullopt;
}

void SimulatedPager::protocol_error(std::string what) {
  if (errors_.size() < kMaxErrors) errors_.push_back(std::move(what));
}

}  // namespace qm
