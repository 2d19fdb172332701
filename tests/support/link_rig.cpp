// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/link_rig.h"


#include "image/block.h"
#include "image/fields.h"
#include "support/pager_bytes.h"

namespace qm::test {

// Sets up a station with a simulated pager on either kind of port, and holds the port doubles used
// in its place. The PagerRig constructor builds only the chosen cradle's parts and binds `pager`
// and `port` to them; on_bus() then claims that port around a test's transfers.
std::string cradle_name(Cradle c) { return c == Cradle::printer_port ? "PrinterPort" : "UsbAdapter"; }

// Depends on the order of the members in the class: the file name and the optionals are declared
// before the references, so emplace() fills an optional that already exists, and *usb_ is there
// when the port is made.
PagerRig::PagerRig(Cradle cradle)
    : cradle(cradle),
      pager(cradle == Cradle::printer_port ? lpt_pager_.emplace(clock, pager_file, files)
                                           : usb_.emplace(clock, pager_file, files).pager()),
      port(cradle == Cradle::printer_port ? static_cast<CradlePort&>(pager)
                                          : usb_port_.emplace(*usb_, clock, "")) {
  st.old_13[agent_file::kAgentCodeByte] = kAgent;
  set(st.image(), field::agent_code, kAgent);
  pf.lpt[0] = &port;
  st.Lpt_addr = pf.lpt;
}

UsbRig::UsbRig() : PagerRig(Cradle::usb_adapter), usb(*usb_), usb_port(*usb_port_) {}

SimulatedPager::Memory PagerRig::image_pager_part() { return pager_part(st.image()); }

void PagerRig::pager_with_agent(uint8_t code, std::optional<uint8_t> byte59) {
  auto m = SimulatedPager::kFactoryMemory;
  m[kPagerAgentByte] = code;
  if (byte59) m[kPagerAgentByte + 1] = *byte59;
  pager.set_memory(m);
}

void PagerRig::on_bus(const std::function<void(Bus&)>& f) {
  if (port.claim()) throw std::runtime_error("pager port unusable");
  f(bus);
  settle(bus);  // as a transaction ends
  port.release();
}

void ProxyPort::set_lines(uint8_t v) {
  // Checked before counting: with fail_after at 2 two writes get through, and the third marks the
  // port as gone for good.
  if (fail_after && writes >= *fail_after) failed_ = true;
  if (failed_) return;
  ++writes;
  inner_.set_lines(v);
  if (on_write) on_write(v);
}

void ProxyPort::sample(uint8_t& status) {
  if (failed_)
    status = 0;
  else
    inner_.sample(status);
}

std::optional<PortError> ProxyPort::fault() const {
  if (failed_) return PortError{inner_.device(), "no such device"};
  return inner_.fault();
}

uint8_t ScriptedStatusPort::read_status() {
  uint8_t s = reads < status.size() ? status[reads] : 0;
  // Counts on past the end of the script, so it gives the number of reads made.
  ++reads;
  return s;
}

}  // namespace qm::test
