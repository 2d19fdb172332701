// SPDX-License-Identifier: GPL-2.0-or-later
#include "ftdi_standin/standin_rig.h"

#include <filesystem>

#include "image/fields.h"
#include "image/agent_bytes.h"
#include "support/link_rig.h"

namespace qm::test {

// The device member is a reference, so the chip must be plugged in within the initialiser list.
// The comma expression first resets the process-wide Usb and lends it this rig's clock. Two rigs
// alive at once would disturb each other.
StandinRig::StandinRig(int type, double clock_factor, double variation, std::string serial_asked)
    : device((standin::usb().reset(), standin::usb().clock = &clock, standin::usb().plug(type, "QM000001"))),
      port(chip, clock, std::move(serial_asked)) {
  device.model.clock_factor = clock_factor;
  device.model.variation = variation;
  wire_pager(device, pager, pins);
  pager.claim();
  pager.keep_writes(false);
  show_sysfs();
  st.old_13[agent_file::kAgentCodeByte] = kAgent;
  set(st.image(), field::agent_code, kAgent);
  pf.lpt[0] = &port;
  st.Lpt_addr = pf.lpt;
}

StandinRig::~StandinRig() {
  // Must come first: the port member outlives this body, and would otherwise still hold an adapter
  // when the Usb is reset.
  port.close_adapter();
  standin::usb().reset();
}

standin::Device& StandinRig::plug(int type, const std::string& serial, int address) {
  standin::Device& d = standin::usb().plug(type, serial, 1, address);
  show_sysfs();
  return d;
}

// The device member goes on naming the chip pulled out, so callers must use the returned one. It
// is an FT232R whatever the old type was, one address higher.
standin::Device& StandinRig::replug() {
  standin::Device& old = device;
  standin::usb().unplug(old);
  standin::Device& d = standin::usb().plug(kFT232R, old.serial, old.bus, old.address + 1);
  d.model.clock_factor = old.model.clock_factor;
  d.model.variation = old.model.variation;
  wire_pager(d, pager, pins);
  std::filesystem::remove_all(sysfs);
  show_sysfs();
  return d;
}

}  // namespace qm::test
