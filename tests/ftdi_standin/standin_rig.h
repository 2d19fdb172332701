// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A station whose cradle hangs on the USB port with the real back-end
// (LibftdiChip over the libftdi1 stand-in), the simulated pager on the
// modelled chip's pins as the adapter's DB25 socket wires them.

#include <string>

#include "bus/bus.h"
#include "ftdi_standin/ftdi_standin.h"
#include "platform/cradle/libftdi_chip.h"
#include "platform/cradle/usb_port.h"
#include "sim/simulated_pager.h"
#include "support/rig.h"

namespace qm::test {

using standin::kFT232BM;
using standin::kFT232H;
using standin::kFT232R;
using standin::kFT4232H;
using standin::PinClock;
using standin::wire_pager;

struct StandinRig : Rig {
  explicit StandinRig(int type = kFT232R, double clock_factor = 1.0, double variation = 0.0,
                      std::string serial_asked = "");
  ~StandinRig();

  standin::Device& device;
  PinClock pins;
  std::string pager_file = (dir.path / "pager.bin").string();
  SimulatedPager pager{pins, pager_file, files};
  std::string sysfs = (dir.path / "sys").string(), nodes = (dir.path / "dev").string();
  LibftdiChip chip{clock, sysfs, nodes};
  UsbPort port;

  // Another adapter, plugged in with this serial.
  standin::Device& plug(int type, const std::string& serial, int address);
  // The adapter pulled out, and one plugged in at the same place.
  standin::Device& replug();
  void show_sysfs() const { standin::usb().write_sysfs(sysfs, nodes); }
};

}  // namespace qm::test
