// SPDX-License-Identifier: GPL-2.0-or-later
#include "robustness/storm_cradle.h"

#include <utility>

#include "platform/cradle/usb_port.h"
#include "robustness/flaky_port.h"
#include "sim/simulated_usb.h"

namespace qm::test {

namespace {

// Puts a simulated pager behind one of two kinds of port and takes that port away after a chosen
// number of line changes. The factory at the end picks the kind; a run then sets the hooks and the
// limit and works through port(). The printer variant leaves counting and dying to its FlakyPort.
// The USB variant is itself the port handed out: it passes calls on to a UsbPort and counts the
// changes the simulated adapter reports, from zero at each claim.
class PrinterCradle : public StormCradle {
 public:
  PrinterCradle(Clock& clock, std::string file, FileSystem& files) : pager_(clock, std::move(file), files) {
    // The hook is looked up at each call, so it may be set or replaced after construction.
    port_.after_write = [this] {
      if (after_write) after_write();
    };
    port_.on_death = [this] {
      if (on_death) on_death();
    };
  }
  CradlePort& port() override { return port_; }
  SimulatedPager& pager() override { return pager_; }
  void die_after(std::optional<long> changes) override { port_.die_after = changes; }
  long writes() const override { return port_.writes(); }
  std::string failed_message() const override { return "The printer port failed during transfer  !"; }

 private:
  SimulatedPager pager_;
  // Declared after pager_, since it is built on it.
  FlakyPort port_{pager_};
};

// The USB port as the station has it, in front of which the adapter is
// plugged back in at each claim once it went away.
class UsbCradle : public StormCradle, private CradlePort {
 public:
  UsbCradle(Clock& clock, std::string file, FileSystem& files)
      : usb_(clock, std::move(file), files), inner_(usb_, clock, "") {
    usb_.after_byte = [this](bool changed) { byte_out(changed); };
  }
  CradlePort& port() override { return *this; }
  SimulatedPager& pager() override { return usb_.pager(); }
  void die_after(std::optional<long> changes) override { die_after_ = changes; }
  long writes() const override { return writes_; }
  std::string failed_message() const override { return "The USB adapter failed during transfer  !"; }

 private:
  // The opening and the rate measurement are not the transaction's.
  std::optional<PortError> claim() override {
    armed_ = false;
    if (!usb_.present()) usb_.plug_in();
    auto e = inner_.claim();
    writes_ = 0;
    // Only a claim that gave no error starts the counting.
    armed_ = !e;
    return e;
  }
  void release() override {
    // Still armed here, so changes made while releasing count and can reach the limit.
    inner_.release();
    armed_ = false;
  }
  void byte_out(bool changed) {
    // Once unplugged, nothing is counted and on_death does not run again until a claim plugs the
    // adapter back in.
    if (!armed_ || !usb_.present()) return;
    if (changed) {
      ++writes_;
      if (after_write) after_write();
    }
    // Tested on unchanged bytes too: a limit of 0 ends at the first byte after the claim. With 3,
    // the third change still reaches the pager and after_write, then the adapter goes.
    if (die_after_ && writes_ >= *die_after_) {
      if (on_death) on_death();
      usb_.unplug();
    }
  }

  std::string device() const override { return inner_.device(); }
  std::string kind() const override { return inner_.kind(); }
  void set_lines(uint8_t value) override { inner_.set_lines(value); }
  void hold(unsigned ms, Platform& host) override { inner_.hold(ms, host); }
  void sample(uint8_t& status) override { inner_.sample(status); }
  void flush(Platform& host) override { inner_.flush(host); }
  std::chrono::nanoseconds line_time(std::chrono::nanoseconds host_now) const override {
    return inner_.line_time(host_now);
  }
  std::optional<PortError> fault() const override { return inner_.fault(); }

  SimulatedUsb usb_;
  UsbPort inner_;
  std::optional<long> die_after_;
  long writes_ = 0;
  bool armed_ = false;
};

}  // namespace

std::unique_ptr<StormCradle> make_storm_cradle(StormPort kind, Clock& clock, std::string pager_file,
                                               FileSystem& files) {
  if (kind == StormPort::usb) return std::make_unique<UsbCradle>(clock, std::move(pager_file), files);
  return std::make_unique<PrinterCradle>(clock, std::move(pager_file), files);
}

}  // namespace qm::test
