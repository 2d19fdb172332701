// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/cradle/usb_hint.h"

#include <cerrno>
#include <string_view>

namespace qm {

namespace {

// Decides whether a failed printer port was meant as the USB adapter, testing the typed name
// first, then the serial node, then a missing device; the first match wins and nullopt means no
// hint.
bool names_usb_in_capitals(std::string_view port) {
  std::string lower;
  // Four characters are enough: "USB:A1" is cut to "usb:" and matches, while "USB1" becomes "usb1"
  // and does not.
  for (char c : port.substr(0, 4)) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return lower == "usb" || lower == "usb:";
}

}  // namespace

std::optional<std::string> usb_adapter_hint(const std::string& port, const PortError& error, bool adapter_plugged) {
  if (error.step == PortError::Step::transfer) return std::nullopt;
  if (names_usb_in_capitals(port)) return "the USB adapter is named in small letters: run with -p usb (or -p usb:SERIAL)";
  if (!adapter_plugged) return std::nullopt;
  if (std::string_view(port).starts_with("/dev/ttyUSB"))
    return "that is the serial driver's node of the USB adapter: run with -p usb";
  bool no_device = error.error == ENOENT || error.error == ENODEV || error.error == ENXIO;
  if (no_device && error.step == PortError::Step::open)
    return "no printer port here, but an FTDI USB adapter is plugged in: run with -p usb";
  return std::nullopt;
}

}  // namespace qm
