// SPDX-License-Identifier: GPL-2.0-or-later
#include "cradle_ports.h"

#include <array>
#include <utility>

#include "platform/cradle/libftdi_chip.h"
#include "platform/cradle/ftdi_devices.h"
#include "platform/cradle/ppdev_port.h"
#include "platform/cradle/usb_hint.h"
#include "platform/cradle/usb_port.h"
#include "sim/pager_by_file.h"
#include "sim/simulated_pager.h"

namespace qm {

namespace {

// Chooses and opens the cradle port the options ask for. A table pairs each kind with a test and
// an opening function, and the first row whose test accepts the options wins. Production cradles
// use the same table for real ports, but open a simulated one directly as a PagerByFile.
constexpr std::string_view kUsb = kUsbAdapterKind.name;

// "usb" or "usb:SERIAL".
bool names_usb(std::string_view port) {
  // The size test comes first, so the index stays inside the text: "usb" and "usb:A1" pass, "usb0"
  // does not.
  return port.starts_with(kUsb) && (port.size() == kUsb.size() || port[kUsb.size()] == ':');
}
std::string usb_serial(std::string_view port) {
  // Skips the name and the colon: "usb:A1" gives "A1", plain "usb" an empty serial.
  return port.size() > kUsb.size() ? std::string(port.substr(kUsb.size() + 1)) : std::string();
}

// libftdi's context first, then the port that uses it.
struct LibftdiHolder {
  explicit LibftdiHolder(const Clock& clock) : chip(clock) {}
  LibftdiChip chip;
};
// Bases are built in the order listed, so the chip exists before UsbPort receives it and outlives
// it on destruction.
class RealUsbPort : private LibftdiHolder, public UsbPort {
 public:
  RealUsbPort(const Clock& clock, std::string serial, const cable::Wiring& wiring)
      : LibftdiHolder(clock), UsbPort(chip, clock, std::move(serial), wiring) {}
};

// A printer port that cannot be opened may be a USB adapter meant.
class PrinterPortOrAdapter : public PpdevPort {
 public:
  explicit PrinterPortOrAdapter(std::string port) : PpdevPort(port), port_(std::move(port)) {}
  std::optional<PortError> claim() override {
    std::optional<PortError> e = PpdevPort::claim();
    if (!e) return e;
    std::vector<FtdiDevice> plugged;
    std::string why;
    // A device listing that fails counts as no adapter plugged in.
    bool adapter = list_ftdi_devices(plugged, why) && !plugged.empty();
    // The claim's error is still returned; a hint replaces only its advice.
    if (auto hint = usb_adapter_hint(port_, *e, adapter)) e->advice = *hint;
    return e;
  }

 private:
  std::string port_;
};

// Order matters: a simulation is taken before a USB name, and the printer port accepts whatever is
// left, so it must stay last.
constexpr std::array<CradlePortKind, 3> kKinds{{
    {&kSimulatedKind, [](const Options& o) { return !o.sim.empty(); },
     [](const Options& o, Platform& pf) -> std::unique_ptr<CradlePort> {
       auto pager = std::make_unique<SimulatedPager>(pf.clock, o.sim, *pf.fs);
       std::string why;
       // A fault word that does not parse falls back to a default CradleFault, and the reason in
       // why is dropped.
       if (!o.fault.empty()) pager->set_fault(parse_cradle_fault(o.fault, why).value_or(CradleFault{}));
       return pager;
     }},
    {&kUsbAdapterKind, [](const Options& o) { return o.sim.empty() && names_usb(o.port); },
     [](const Options& o, Platform& pf) -> std::unique_ptr<CradlePort> {
       return std::make_unique<RealUsbPort>(pf.clock, usb_serial(o.port), *kUsbAdapterKind.wiring);
     }},
    {&kPrinterPortKind, [](const Options&) { return true; },
     [](const Options& o, Platform&) -> std::unique_ptr<CradlePort> {
       return std::make_unique<PrinterPortOrAdapter>(o.port);
     }},
}};

}  // namespace

// The rows in the port table's order.
static_assert(kKinds[0].kind == kPortKinds[0] && kKinds[1].kind == kPortKinds[1] && kKinds[2].kind == kPortKinds[2]);

const CradlePortKind& chosen_port_kind(const Options& opts) {
  for (const CradlePortKind& k : kKinds)
    if (k.chosen(opts)) return k;
  // The last row accepts all options, so the loop returns before this.
  return kKinds.back();
}

std::unique_ptr<CradlePort> open_production_cradle(const std::string& port, const std::string& sim,
                                                   const std::string& fault, Platform& pf) {
  if (!sim.empty()) {
    std::string why;
    return std::make_unique<PagerByFile>(pf.clock, sim, *pf.fs, parse_cradle_fault(fault, why).value_or(CradleFault{}));
  }
  // sim stays empty here, so the table can choose only between the USB adapter and the printer
  // port.
  Options o;
  o.port = port;
  return chosen_port_kind(o).open(o, pf);
}

}  // namespace qm
