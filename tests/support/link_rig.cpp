// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/link_rig.h"


#include "image/block.h"
#include "image/fields.h"
#include "support/pager_bytes.h"

namespace qm::test {

PagerRig::PagerRig() {
  st.old_13[agent_file::kAgentCodeByte] = kAgent;
  set(st.image(), field::agent_code, kAgent);
  pf.lpt[0] = &pager;
  st.Lpt_addr = pf.lpt;
}

UsbRig::UsbRig() {
  st.old_13[agent_file::kAgentCodeByte] = kAgent;
  set(st.image(), field::agent_code, kAgent);
  pf.lpt[0] = &port;
  st.Lpt_addr = pf.lpt;
}

SimulatedPager::Memory PagerRig::image_pager_part() { return pager_part(st.image()); }

void PagerRig::pager_with_agent(uint8_t code, std::optional<uint8_t> byte59) {
  auto m = SimulatedPager::kFactoryMemory;
  m[kPagerAgentByte] = code;
  if (byte59) m[kPagerAgentByte + 1] = *byte59;
  pager.set_memory(m);
}

void PagerRig::on_bus(const std::function<void(Bus&)>& f) {
  if (pager.claim()) throw std::runtime_error("pager file unusable");
  f(bus);
  settle(bus);  // as a transaction ends
  pager.release();
}

void ProxyPort::write_data(uint8_t v) {
  if (fail_after && writes >= *fail_after) failed_ = true;
  if (failed_) return;
  ++writes;
  inner_.write_data(v);
  if (on_write) on_write(v);
}

std::optional<PortError> ProxyPort::fault() const {
  if (failed_) return PortError{inner_.device(), "no such device"};
  return inner_.fault();
}

uint8_t ScriptedStatusPort::read_status() {
  uint8_t s = reads < status.size() ? status[reads] : 0;
  ++reads;
  return s;
}

}  // namespace qm::test
