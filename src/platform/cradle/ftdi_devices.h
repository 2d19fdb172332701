// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The FTDI adapters plugged in, as the kernel lists them in sysfs: ids,
// serial, bus and address are there without opening the device, so one
// this user may not open is still told apart; whether the user may is the
// mode of its node under /dev/bus/usb.

#include <string>
#include <vector>

#include "platform/cradle/ftdi_chip.h"

namespace qm {

inline constexpr const char* kSysfsUsbDevices = "/sys/bus/usb/devices";
inline constexpr const char* kUsbDeviceNodes = "/dev/bus/usb";

// Those with one of kFtdiModels' ids, by bus and address; false where
// sysfs cannot be read (why in `why`).
bool list_ftdi_devices(std::vector<FtdiDevice>& found, std::string& why, const std::string& sysfs = kSysfsUsbDevices,
                       const std::string& nodes = kUsbDeviceNodes);

}  // namespace qm
