// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The kinds of port the cradle can hang on, as data: how the command line
// names each, its words in the --port help and the man page, and where its
// pins carry the cable's lines. src/cradle_ports.cpp opens each kind from
// its row, the ports take their wiring from it, the help is built from it,
// and a test holds the man page, the udev rule and README against it.

#include <span>
#include <string>

#include "platform/cradle/cradle_cable.h"

namespace qm {

struct PortKind {
  const char* name;
  // Its part of the --port help and how the man page's -p names it; empty
  // for a kind another option chooses.
  const char* help;
  const char* man;
  const cable::Wiring* wiring;
};

inline constexpr PortKind kPrinterPortKind{
    "ppdev",
    "a Linux ppdev printer port (default /dev/parport0; the kernel's parport_pc and ppdev modules provide it; "
    "access needs membership of the group that owns the device, usually lp: sudo usermod -aG lp $USER, then log "
    "in again)",
    "a Linux ppdev device", &cable::kPrinterPortWiring};
inline constexpr PortKind kUsbAdapterKind{
    "usb",
    "usb for the one FTDI USB bit-bang adapter plugged in (@MODELS@), usb:SERIAL for the one with that serial "
    "number, usb:SERIAL/B for its interface B (B to D on an FT4232H; access through the udev rule the package "
    "installs)",
    ".BI usb: SERIAL", &cable::kUsbAdapterWiring};
inline constexpr PortKind kSimulatedKind{"sim", "", "", &cable::kPrinterPortWiring};

// In the order a --port value is tried; the simulated pager first, as --sim
// chooses it over any port.
inline constexpr const PortKind* kPortKinds[] = {&kSimulatedKind, &kUsbAdapterKind, &kPrinterPortKind};

// The --port option's help, its lines indented to the option list's column.
std::string port_help();

}  // namespace qm
