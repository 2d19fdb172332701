// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A station on the virtual platform with a simulated pager in its cradle on
// the first printer port, its memory in the rig's folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "link/bus.h"
#include "platform/usb_port.h"
#include "sim/simulated_pager.h"
#include "sim/simulated_usb.h"
#include "support/rig.h"

namespace qm::test {

inline constexpr uint8_t kAgent = 0x5A;

struct PagerRig : Rig {
  // Logged in as agent kAgent, as the login leaves the station.
  PagerRig();

  std::string pager_file = (dir.path / "pager.bin").string();
  SimulatedPager pager{clock, pager_file, files};
  Bus bus{pager, pf};

  // The pager part of the working image, as the pager holds it.
  SimulatedPager::Memory image_pager_part();
  // Puts a factory pager carrying agent code `code` (and byte 59) in the cradle.
  void pager_with_agent(uint8_t code, std::optional<uint8_t> byte59 = std::nullopt);
  // Runs f with the pager's port claimed, as a transaction would.
  void on_bus(const std::function<void(Bus&)>& f);
};

// The same station with the cradle on a simulated USB adapter (an FT232R
// with a 1 ms round trip) and the pager on its pins.
struct UsbRig : Rig {
  UsbRig();

  std::string pager_file = (dir.path / "pager.bin").string();
  SimulatedUsb usb{clock, pager_file, files};
  UsbPort port{usb, clock, ""};
  SimulatedPager& pager = usb.pager();
};

// A port in front of another one: reports every write, and can go away
// after a number of writes, as an unplugged adapter does.
class ProxyPort : public PrinterPort {
 public:
  explicit ProxyPort(PrinterPort& inner) : inner_(inner) {}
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
  void write_data(uint8_t v) override;
  uint8_t read_status() override { return failed_ ? 0 : inner_.read_status(); }
  std::optional<PortError> fault() const override;

  int claims = 0;
  int releases = 0;
  int writes = 0;

 private:
  PrinterPort& inner_;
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
