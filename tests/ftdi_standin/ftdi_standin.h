// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A stand-in for libftdi1 and libusb-1.0, linked in their place: the same
// functions, written from libftdi 1.5's source (src/ftdi.c) and libusb's
// documents: transfers complete only in the event handling of their own
// libusb context, each with libftdi's 5 s timeout; a read strips the two
// status bytes of each packet and resubmits until its samples are in, for
// ever while the chip is plugged in; a write sends the rest again on every
// status but a cancel; the chip's type from its bcdDevice at the open;
// baud rates as libftdi computes them, times four in bit-bang; the serial
// driver detached at the open and, in AUTO_DETACH_REATACH_SIO_MODULE,
// given back at the close. Each chip plugged in is an FtdiBitbangModel.
// Time runs on a qm::Clock: a virtual one in tests, the real one in the
// benchmark.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sim/ftdi_bitbang_model.h"
#include "sim/simulated_pager.h"

struct libusb_context;

namespace qm::standin {

// One interface of a chip: the FT2232H has two, the FT4232H four, each a
// bit-bang port with a model of its own.
struct Device {
  Device(int type, std::string serial, int bus, int address, int interface = 0);
  int type;
  int interface;  // 0 for A
  uint16_t vid = 0x0403, pid;
  uint16_t bcd_device;
  std::string serial;
  int bus, address;
  bool denied = false;  // libusb_open() fails
  FtdiBitbangModel model;

  // The kernel's serial driver (ftdi_sio) holds the interface: its
  // /dev/ttyUSB node is there.
  bool serial_driver = true;
  libusb_context* context = nullptr;  // of the ftdi context that has it open

  // What the station did to it.
  bool open = false;
  int opens = 0, closes = 0;
  uint8_t mode_at_close = 0xFF;
  int lowest_baud_asked = 1 << 30;  // of ftdi_set_baudrate() in bit-bang
  long timeouts = 0;          // transfers that ended at their timeout
  long event_waits = 0;       // libusb event handling while it was open
  long zero_timeout_waits = 0;  // of them with no time to wait
};

struct Usb {
  Clock* clock = nullptr;
  std::vector<std::unique_ptr<Device>> devices;
  // Each close told on standard error, for a process that ends with it.
  bool tell_closes = false;
  // A host that wakes late: every late_every-th event wait returns late_ns
  // after its event (the thread was not scheduled).
  long late_every = 0;
  double late_ns = 0;
  long waits = 0;
  // Every interface of the chip; returns interface A.
  Device& plug(int type, std::string serial, int bus = 1, int address = 4);
  Device& interface(const Device& chip, int i);
  void unplug(Device& d);
  // Writes a sysfs tree and device nodes for what is plugged in, as the
  // kernel shows them (the nodes of denied devices unreadable).
  void write_sysfs(const std::string& sysfs, const std::string& nodes) const;
  void reset();
};

// The one USB of the process.
Usb& usb();

// libftdi's chip types, as ftdi.h numbers them.
enum ChipType { kFT232BM = 1, kFT232R = 3, kFT2232H = 4, kFT4232H = 5, kFT232H = 6 };

// The pager's clock: the time the chip put the byte on the pins out.
class PinClock : public Clock {
 public:
  void delay(unsigned) override {}
  std::chrono::nanoseconds now() const override { return std::chrono::nanoseconds(static_cast<int64_t>(at)); }
  double at = 0;
};

// Puts pager on the pins of d, wired as the adapter's DB25 socket wires them.
void wire_pager(Device& d, SimulatedPager& pager, PinClock& pins);

}  // namespace qm::standin
