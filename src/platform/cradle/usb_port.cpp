// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/cradle/usb_port.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/cradle/cradle_cable.h"
#include "platform/platform.h"

namespace qm {

namespace {

using std::chrono::nanoseconds;

// Every pin that carries a line out; the data line's is an input.
constexpr uint8_t outputs_of(const cable::Wiring& w) {
  return static_cast<uint8_t>(w.clock.value | w.data_out.value | w.fixed_bits | w.read_mode_bits);
}
static_assert(outputs_of(cable::kUsbAdapterWiring) == cable::kUsbAdapterOutputs);

// The latency timer's millisecond and the link's delay each way: the
// longest a sample may take from the chip's pins to the host.
constexpr nanoseconds kPacketDelay = std::chrono::microseconds(1250);
// Samples a read of the rate measure waits for.
constexpr size_t kMeasureChunk = 4096;

std::string place(const FtdiDevice& d) {
  return "bus " + std::to_string(d.bus) + " addr " + std::to_string(d.address);
}

std::string places(const std::vector<FtdiDevice>& found) {
  std::string s;
  for (const FtdiDevice& d : found) s += (s.empty() ? "" : " and ") + place(d);
  return s;
}

// Each adapter by its serial; one this user may not open, and two that
// share a serial, are told as such.
std::string serial_list(const std::vector<FtdiDevice>& found) {
  std::string s;
  for (const FtdiDevice& d : found) {
    if (!s.empty()) s += ", ";
    s += d.serial.empty() ? std::string("(no serial)") : d.serial;
    size_t same = 0;
    for (const FtdiDevice& o : found) same += o.serial == d.serial;
    if (same > 1) s += " (" + place(d) + ")";
    if (!d.may_open) s += " (no permission)";
  }
  return s;
}


PortError refusal(std::string device, std::string reason, std::string advice) {
  PortError e{std::move(device), std::move(reason)};
  e.advice = std::move(advice);
  return e;
}

}  // namespace

std::string usb_port_name(const std::string& serial) { return serial.empty() ? "usb" : "usb:" + serial; }

UsbPort::UsbPort(FtdiChip& chip, const Clock& clock, std::string serial, const cable::Wiring& wiring)
    : chip_(chip),
      clock_(clock),
      wiring_(wiring),
      idle_pins_(cable::wired(cable::write_value(cable::Level::high, cable::Level::high), wiring)),
      outputs_(outputs_of(wiring)),
      serial_(std::move(serial)) {}

UsbPort::~UsbPort() { close_adapter(); }

PortError UsbPort::error(PortError::Step step, const FtdiError& e) const {
  PortError out{device(), e.text};
  out.step = step;
  using Kind = FtdiError::Kind;
  switch (e.kind) {
    case Kind::access:
      out.advice = "permission denied: install the udev rule (man qmprog, THE USB ADAPTER), then plug the adapter in again";
      break;
    case Kind::unsupported:
      out.advice = "this chip cannot stream its pins in step with the host: use an FT232R, FT232H or FT2232H adapter";
      break;
    case Kind::busy:
      out.advice = "in use by another program";
      break;
    case Kind::detach:
      out.advice = "the kernel's serial driver holds it and could not be detached: unload it (modprobe -r ftdi_sio)";
      break;
    case Kind::gone:
      out.advice = step == PortError::Step::transfer ? "the adapter was unplugged: plug it in again"
                                                     : "the adapter went away: plug it in again";
      break;
    case Kind::timeout:
      out.advice = "the adapter stopped answering: unplug it and plug it in again";
      break;
    case Kind::none:
    case Kind::other:
      break;
  }
  return out;
}

std::optional<PortError> UsbPort::open_adapter() {
  // "SERIAL/B": interface B of the adapter with that serial.
  std::string serial = serial_;
  int interface = 0;
  if (size_t slash = serial.rfind('/'); slash != std::string::npos) {
    std::string letter = serial.substr(slash + 1);
    serial.resize(slash);
    if (letter.size() != 1 || letter[0] < 'A' || letter[0] > 'D')
      return refusal(device(), "no such interface", "an adapter's interface is a letter, A to D: -p usb:SERIAL/B");
    interface = letter[0] - 'A';
  }
  std::vector<FtdiDevice> found;
  if (FtdiError e = chip_.list(found)) return error(PortError::Step::open, e);
  const FtdiDevice* pick = nullptr;
  if (!serial.empty()) {
    std::vector<FtdiDevice> same;
    for (const FtdiDevice& d : found)
      if (d.serial == serial) same.push_back(d);
    if (same.size() > 1)
      return refusal(device(), "serial not unique",
                     "adapters at " + places(same) + " share this serial: plug in only one");
    if (same.empty())
      return refusal(device(), "not found",
                     found.empty() ? "no adapter with this serial number: plug it in"
                                   : "no adapter with this serial number; plugged in: " + serial_list(found));
    for (const FtdiDevice& d : found)
      if (d.serial == serial) pick = &d;
  } else if (found.empty()) {
    return refusal(device(), "none found",
                   "no FTDI USB adapter (" + ftdi_model_names() + ") found: plug it in, or run with --sim FILE");
  } else if (found.size() > 1) {
    return refusal(device(), "several found",
                   "several adapters: name one, -p usb:SERIAL, of " + serial_list(found));
  } else {
    pick = &found.front();
  }
  FtdiDevice chosen = *pick;
  chosen.interface = interface;
  if (interface >= chosen.interfaces)
    return refusal(device(), "no such interface",
                   std::string(chosen.model->name) + " " + chosen.serial + " has no interface " + char('A' + interface) +
                       ": its interfaces are A" + (chosen.interfaces > 1 ? std::string(" to ") + char('A' + chosen.interfaces - 1) : ""));
  if (FtdiError e = chip_.open(chosen)) return error(PortError::Step::open, e);
  opened_serial_ = interface ? pick->serial + "/" + char('A' + interface) : pick->serial;
  type_ = &chip_.type();
  open_ = true;
  return choose_rate();
}

// A rate measured from samples arriving at the host is lowered wherever
// the chip starved (the link or the host did not keep up), and a lower
// rate would make every hold short. A rate that is the chip's follows the
// divisor: at twice the baud rate it doubles, where the link's would not.
// One that does is taken; one that does not is tried again at half the
// baud rate, down to a sixteenth. Past that, the fastest a chip of this
// type can be (1.1 times the documented figure), or the rate measured if
// higher, counts the holds. Either way with a margin for the byte-to-byte
// variation.
std::optional<PortError> UsbPort::choose_rate() {
  int first = std::max(16, static_cast<int>(std::lround(kDocumentedRate / type_->bytes_per_baud)));
  double mean = 0;
  // One transfer holds a whole read of the measure: the chip cannot stall
  // while the host waits for it.
  chip_.set_read_size(type_->packet_size * ((kMeasureChunk + type_->packet_size - 3) / (type_->packet_size - 2)));
  for (int baudrate = first; baudrate >= first / 16; baudrate /= 2) {
    // Starving lowers a rate and nothing raises it: of two measures the
    // higher is the nearer.
    double fast = 0, run = 0, again = 0;
    if (auto e = measure_rate(2 * baudrate, fast)) return e;
    if (auto e = measure_rate(baudrate, run)) return e;
    if (auto e = measure_rate(baudrate, again)) return e;
    run = std::max(run, again);
    mean = std::max(run, 1.1 * type_->bytes_per_baud * baudrate);
    if (fast >= 1.8 * run && fast <= 2.2 * run) {
      mean = run;
      break;
    }
  }
  rate_ = mean * (1 + (type_->clock_locked ? kLockedMargin : kVariationMargin));
  // Two packets: the stream's samples come back while it goes on.
  chip_.set_read_size(2 * type_->packet_size);
  return std::nullopt;
}

// The slowest a chip of this type can take to put out that many bytes,
// and a margin: past it the chip has stopped answering.
nanoseconds UsbPort::read_time(uint64_t samples) const {
  double slowest = 0.25 * type_->bytes_per_baud * std::max(baudrate_, 1) / 1.05;
  return std::chrono::duration_cast<nanoseconds>(std::chrono::duration<double>(double(samples) / slowest)) +
         kReadMargin;
}

// Streams kMeasureSeconds of bytes at the documented rate, keeping the
// chip fed, and times the samples as they arrive. The samples after the
// first read were put out no earlier than just before that read came back
// and no later than the last; less a packet's delay (the latency timer and
// the link's), that bounds the chip's rate from above where it did not
// starve.
std::optional<PortError> UsbPort::measure_rate(int baudrate, double& rate) {
  baudrate_ = baudrate;
  if (FtdiError e = chip_.start_bitbang(outputs_, baudrate)) return error(PortError::Step::claim, e);
  queued_ = written_ = read_ = 0;
  queue_.clear();
  slots_.clear();
  pins_ = idle_pins_;
  queue(idle_pins_, static_cast<size_t>(kMeasureSeconds * type_->bytes_per_baud * baudrate));
  std::optional<nanoseconds> first, last;
  uint64_t first_count = 0;
  // Long reads, and twice as many bytes written ahead (the link holds what
  // the chip has no room for yet): the chip starves only in the short gaps
  // between two reads, not in every packet's.
  const size_t chunk = std::max(this->chunk(), kMeasureChunk), window = 2 * chunk;
  while (read_ < queued_) {
    if (!queue_.empty() && written_ - read_ < window) {
      size_t n = std::min<size_t>(queue_.size(), static_cast<size_t>(window - (written_ - read_)));
      if (FtdiError e = chip_.write(std::span(queue_).first(n))) return error(PortError::Step::claim, e);
      queue_.erase(queue_.begin(), queue_.begin() + static_cast<long>(n));
      written_ += n;
    }
    size_t m = static_cast<size_t>(std::min<uint64_t>(chunk, written_ - read_));
    samples_.resize(m);
    if (FtdiError e = chip_.read(samples_, read_time(written_ - read_))) return error(PortError::Step::claim, e);
    read_ += m;
    nanoseconds at = clock_.now();
    if (!first) {
      first = at;
      first_count = read_;
    }
    last = at;
  }
  double seconds = std::chrono::duration<double>(*last - *first - kPacketDelay).count();
  if (seconds <= 0) {
    PortError e = refusal(device(), "rate not measurable", "the adapter's byte rate could not be measured");
    e.step = PortError::Step::claim;
    return e;
  }
  rate = double(read_ - first_count) / seconds;
  return std::nullopt;
}

size_t UsbPort::hold_bytes(unsigned ms) const {
  return static_cast<size_t>(std::ceil(double(ms) * *rate_ / 1000.0));
}

std::optional<PortError> UsbPort::claim() {
  fault_.reset();
  if (!open_) {
    if (auto e = open_adapter()) {
      close_adapter();
      return e;
    }
  }
  claimed_ = true;
  queue_.clear();
  slots_.clear();
  queued_ = written_ = read_ = 0;
  credit_ = 0;
  began_ = clock_.now();
  return std::nullopt;
}

void UsbPort::release() {
  if (!claimed_) return;
  claimed_ = false;
  if (!fault_) pump(true, nullptr);
  // A chip that failed is opened afresh at the next claim: it may have
  // been unplugged and plugged in again.
  if (fault_) close_adapter();
}

void UsbPort::close_adapter() {
  if (!open_) return;
  open_ = false;
  chip_.close();
}

void UsbPort::release_in_signal() {
  if (open_ && chip_.close_in_signal()) open_ = false;
}

void UsbPort::queue(uint8_t pins, size_t count) {
  queue_.insert(queue_.end(), count, pins);
  queued_ += count;
  pins_ = pins;
}

void UsbPort::set_lines(uint8_t value) {
  if (!claimed_ || fault_) return;
  queue(cable::wired(value, wiring_), 1);
  credit_ = 1;
}

void UsbPort::hold(unsigned ms, Platform& host) {
  if (!claimed_ || fault_) return;
  size_t need = hold_bytes(ms);
  if (need > credit_) queue(pins_, need - credit_);
  credit_ = 0;
  pump(false, &host);
}

void UsbPort::sample(uint8_t& status) {
  if (!claimed_ || fault_) {
    status = 0;
    return;
  }
  status = 0;
  slots_.push_back({queued_, &status});
}

void UsbPort::flush(Platform& host) {
  if (!claimed_ || fault_) return;
  // The last sample asked for comes with a byte not yet queued: the lines
  // stay as they are for it.
  if (!slots_.empty() && slots_.back().index >= queued_) {
    queue(pins_, 1);
    credit_ = 0;
  }
  pump(true, &host);
}

std::chrono::nanoseconds UsbPort::line_time(std::chrono::nanoseconds host_now) const {
  if (!claimed_ || !rate_) return host_now;
  return began_ + std::chrono::duration_cast<nanoseconds>(std::chrono::duration<double>(double(queued_) / *rate_));
}

// Writes while the chip has room for the samples (no more in flight than
// its buffer holds, or it stops and the write times out) and reads the
// oldest samples back meanwhile, so the chip always has bytes queued while
// a read travels. Without drain it returns once less than a read's worth
// is left queued; with it, once every sample is in.
void UsbPort::pump(bool drain, Platform* host) {
  size_t window = this->window(), chunk = this->chunk();
  while (!fault_) {
    uint64_t in_flight = written_ - read_;
    bool worth = drain || queue_.size() >= chunk || in_flight < chunk;
    if (!queue_.empty() && in_flight < window && worth) {
      size_t n = std::min<size_t>(queue_.size(), static_cast<size_t>(window - in_flight));
      if (FtdiError e = chip_.write(std::span(queue_).first(n))) {
        fault_ = error(PortError::Step::transfer, e);
        return;
      }
      queue_.erase(queue_.begin(), queue_.begin() + static_cast<long>(n));
      written_ += n;
      in_flight += n;
    }
    bool more = drain ? in_flight > 0 : queue_.size() >= chunk;
    if (!more) return;
    if (host) host->present();  // the screen as it stands, before waiting on the chip
    if (!read_back(static_cast<size_t>(std::min<uint64_t>(chunk, in_flight)))) return;
  }
}

bool UsbPort::read_back(size_t count) {
  samples_.resize(count);
  if (FtdiError e = chip_.read(samples_, read_time(written_ - read_))) {
    fault_ = error(PortError::Step::transfer, e);
    return false;
  }
  // Sample i answers a step whose lines byte i - 1 set.
  while (!slots_.empty() && slots_.front().index < read_ + count) {
    *slots_.front().into = cable::status_of(samples_[static_cast<size_t>(slots_.front().index - read_)],
                                            wiring_);
    slots_.pop_front();
  }
  read_ += count;
  return true;
}

// The H chips drive their own 3.3 V; the others their VCCIO, 5 V as the
// cradle wants it.
std::string UsbPort::high_level() const {
  if (!type_) return "about 5 V (3.3 V on the H chips)";
  std::string chip = type_->name;
  if (type_->clock_locked) return "about 3.3 V (on an " + chip + ")";
  return "about 5 V (on an " + chip + " with VCCIO at 5 V)";
}

}  // namespace qm
