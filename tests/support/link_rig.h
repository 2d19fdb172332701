// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Stations on the virtual platform with a simulated pager in the cradle.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "bus/bus.h"
#include "platform/cradle/usb_port.h"
#include "sim/simulated_pager.h"
#include "sim/simulated_usb.h"
#include "support/rig.h"

namespace qm::test {

inline constexpr uint8_t kAgent = 0x5A;

// The two kinds of port the cradle can hang on.
enum class Cradle { printer_port, usb_adapter };
std::string cradle_name(Cradle c);  // for test names: "PrinterPort", "UsbAdapter"
inline void PrintTo(Cradle c, std::ostream* os) { *os << cradle_name(c); }

// A station on the virtual platform with a simulated pager in its cradle on
// the first printer port, or on a simulated USB adapter (an FT232R with a
// 1 ms round trip) with the pager on its pins; the pager's memory in the
// rig's folder.
struct PagerRig : Rig {
  // Logged in as agent kAgent, as the login leaves the station.
  explicit PagerRig(Cradle cradle = Cradle::printer_port);

  const Cradle cradle;
  std::string pager_file = (dir.path / "pager.bin").string();

 protected:
  std::optional<SimulatedPager> lpt_pager_;
  std::optional<SimulatedUsb> usb_;
  std::optional<UsbPort> usb_port_;

 public:
  SimulatedPager& pager;  // the pager in the cradle, on either port
  CradlePort& port;       // the cradle's port: the pager itself on a printer port
  Bus bus{port, pf};

  // The simulated adapter, on a USB cradle.
  const SimulatedUsb* adapter() const { return usb_ ? &*usb_ : nullptr; }
  // The pager part of the working image, as the pager holds it.
  SimulatedPager::Memory image_pager_part();
  // Puts a factory pager carrying agent code `code` (and byte 59) in the cradle.
  void pager_with_agent(uint8_t code, std::optional<uint8_t> byte59 = std::nullopt);
  // Runs f with the pager's port claimed, as a transaction would.
  void on_bus(const std::function<void(Bus&)>& f);
};

// The station with the cradle on the simulated USB adapter.
struct UsbRig : PagerRig {
  UsbRig();
  SimulatedUsb& usb;
  UsbPort& usb_port;
};

// A port in front of another one: reports every change of the lines, and
// can go away after a number of them, as an unplugged adapter does.
class ProxyPort : public CradlePort {
 public:
  explicit ProxyPort(CradlePort& inner) : inner_(inner) {}
  std::function<void(uint8_t)> on_write;
  std::optional<int> fail_after;  // writes that still get through

  std::string device() const override { return inner_.device(); }
  std::optional<PortError> claim() override {
    claims++;
    return inner_.claim();
  }
  void release() override {
    releases++;
    inner_.release();
  }
  std::string kind() const override { return inner_.kind(); }
  void set_lines(uint8_t v) override;
  void hold(unsigned ms, Platform& host) override { inner_.hold(ms, host); }
  void sample(uint8_t& status) override;
  void flush(Platform& host) override { inner_.flush(host); }
  std::chrono::nanoseconds line_time(std::chrono::nanoseconds host_now) const override {
    return inner_.line_time(host_now);
  }
  std::optional<PortError> fault() const override;

  int claims = 0;
  int releases = 0;
  int writes = 0;

 private:
  CradlePort& inner_;
  bool failed_ = false;
};

// Records writes and answers status reads from a script (then 0).
class ScriptedStatusPort : public PrinterPort {
 public:
  std::string device() const override { return "scripted"; }
  std::optional<PortError> claim() override { return std::nullopt; }
  void release() override {}
  void write_data(uint8_t v) override { writes.push_back(v); }
  uint8_t read_status() override;
  std::optional<PortError> fault() const override { return std::nullopt; }

  std::vector<uint8_t> status;
  std::vector<uint8_t> writes;
  size_t reads = 0;
};

}  // namespace qm::test
