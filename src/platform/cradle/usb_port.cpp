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

// A read transfer's samples, and the bytes written ahead of the samples
// read, in time at the byte rate.
constexpr nanoseconds kTransferTime = std::chrono::milliseconds(2);
constexpr nanoseconds kAhead = std::chrono::milliseconds(8);

size_t ahead(double rate) {
  return static_cast<size_t>(std::ceil(rate * std::chrono::duration<double>(kAhead).count()));
}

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
// The highest credible figure is taken: the higher of two measures at the
// baud rate, or half the one at twice it, where that one is 1.9 to 2.2
// times the higher. A starved measure at the baud rate raises the ratio
// and half the fast one stands in for it; a starved fast one lowers it,
// by 5 % at most, and the measure at the baud rate stands. A rate that
// does not double is tried again at half the baud rate, down to a
// sixteenth (an H chip no lower than kLowestLockedBaud); past that it is
// not confirmed and the adapter is not used: holds counted from a guess
// at the chip's speed would be short on a chip faster than the guess.
std::optional<PortError> UsbPort::choose_rate() {
  int first = std::max(16, static_cast<int>(std::lround(kDocumentedRate / type_->bytes_per_baud)));
  int lowest = type_->clock_locked ? std::max(kLowestLockedBaud, first / 16) : first / 16;
  double steady = 0;
  int tried = first;
  bool away = false;
  for (int baudrate = first; baudrate >= lowest; baudrate /= 2) {
    tried = baudrate;
    double fast = 0, run = 0, again = 0;
    bool a = false, b = false, c = false;
    if (auto e = measure_rate(2 * baudrate, fast, a)) return e;
    if (auto e = measure_rate(baudrate, run, b)) return e;
    if (auto e = measure_rate(baudrate, again, c)) return e;
    away = a || b || c;
    steady = std::max(run, again);
    if (steady > 0 && fast >= 1.9 * steady && fast <= 2.2 * steady) {
      double mean = std::max(steady, fast / 2);
      rate_ = mean * (1 + (type_->clock_locked ? kLockedMargin : kVariationMargin));
      chip_.set_read_size(read_size(*rate_));
      window_ = std::max(4 * type_->tx_buffer, ahead(*rate_));
      return std::nullopt;
    }
  }
  return unconfirmed(steady, tried, away);
}

// A rate at the lowest baud rate above what any chip of the type makes
// there is the chip's, ignoring the divisor; one below it, the link's,
// unless the host was away in those measures.
PortError UsbPort::unconfirmed(double rate, int baudrate, bool away) const {
  bool chip = rate > kFastestClock * type_->bytes_per_baud * baudrate;
  PortError e = refusal(device(), "rate not confirmed",
                        std::string("the adapter's rate could not be confirmed: ") +
                            (chip   ? "its byte rate ignores the baud rate; use another adapter"
                             : away ? "the computer was too busy to follow it; close other programs"
                                    : "the USB link is too slow; use another USB port, not a hub"));
  e.step = PortError::Step::claim;
  return e;
}

// A read transfer holds about kTransferTime of samples at that rate: with
// several in flight the chip is drained while the host is away, and the
// samples still come back soon after they are taken.
size_t UsbPort::read_size(double rate) const {
  size_t payload = type_->packet_size - 2;
  auto samples = static_cast<size_t>(std::ceil(rate * std::chrono::duration<double>(kTransferTime).count()));
  return type_->packet_size * std::max<size_t>(2, (samples + payload - 1) / payload);
}

// The slowest a chip of this type can take to put out that many bytes
// (from its bytes_per_baud: for the H chips our assumption), and a
// margin: past it the chip has stopped answering.
nanoseconds UsbPort::read_time(uint64_t samples) const {
  double slowest = kSlowestClock * type_->bytes_per_baud * std::max(baudrate_, 1) / 1.05;
  return std::chrono::duration_cast<nanoseconds>(std::chrono::duration<double>(double(samples) / slowest)) +
         kReadMargin;
}

// Streams bytes for kMeasureTime, kept ahead by what the fastest chip of
// the type would put out in kAhead, and notes how many samples are in
// each time a read had to wait for them, just after a transfer came back.
// Any two notes half the measure apart or more, with no gap of the reads
// between them, give a rate; the median is taken. A host that wakes late
// notes a late time for what came in before it, which moves the rates of
// that note's pairs alone (the stream's last samples, at the latency
// timer, too). One away so long that every read came back, or every
// sample, may have stalled the chip: no pair spans that. Where the link
// starved the chip, every pair is low.
std::optional<PortError> UsbPort::measure_rate(int baudrate, double& rate, bool& away) {
  baudrate_ = baudrate;
  if (FtdiError e = chip_.start_bitbang(outputs_, baudrate)) return error(PortError::Step::claim, e);
  double fastest = kFastestClock * type_->bytes_per_baud * baudrate;
  chip_.set_read_size(read_size(fastest));
  const size_t window = std::max(4 * type_->tx_buffer, ahead(fastest) + type_->tx_buffer + type_->rx_buffer);
  // Reads of a millisecond's worth: most wait for the next transfer.
  const size_t piece = std::max<size_t>(16, static_cast<size_t>(fastest / 1000));
  pins_ = idle_pins_;
  std::vector<uint8_t> bytes(window, idle_pins_);
  struct Note {
    nanoseconds at;
    uint64_t in;
    uint64_t gaps;
  };
  std::vector<Note> notes;
  uint64_t written = 0, got = 0, dry = 0;
  nanoseconds start = clock_.now();
  bool writing = true;
  while (writing || got < written) {
    if (writing && clock_.now() - start >= kMeasureTime) writing = false;
    // Every sample in while the stream goes on: the chip ran dry.
    if (writing && written > 0 && got + chip_.ready() >= written) ++dry;
    if (writing && written - got < window) {
      size_t n = static_cast<size_t>(window - (written - got));
      if (FtdiError e = chip_.write(std::span(bytes).first(n))) return error(PortError::Step::claim, e);
      written += n;
    }
    size_t m = static_cast<size_t>(std::min<uint64_t>(piece, written - got));
    bool waits = chip_.ready() < m;
    samples_.resize(m);
    if (FtdiError e = chip_.read(samples_, read_time(written - got))) return error(PortError::Step::claim, e);
    got += m;
    if (waits) notes.push_back({clock_.now(), got + chip_.ready(), chip_.gaps() + dry});
  }
  rate = 0;
  away = !notes.empty() && notes.back().gaps != notes.front().gaps;
  if (notes.size() < 2) return std::nullopt;
  nanoseconds half = (notes.back().at - notes.front().at) / 2;
  std::vector<double> rates;
  for (size_t i = 0; i < notes.size(); ++i)
    for (size_t j = i + 1; j < notes.size(); ++j) {
      nanoseconds span = notes[j].at - notes[i].at;
      if (span < half || span <= nanoseconds(0) || notes[j].gaps != notes[i].gaps) continue;
      rates.push_back(double(notes[j].in - notes[i].in) / std::chrono::duration<double>(span).count());
    }
  // A median of a handful stands against one or two late notes.
  if (rates.size() < 8) return std::nullopt;
  auto mid = rates.begin() + static_cast<long>(rates.size() / 2);
  std::nth_element(rates.begin(), mid, rates.end());
  rate = *mid;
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
