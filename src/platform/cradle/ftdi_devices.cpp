// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/cradle/ftdi_devices.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace qm {

namespace {

// Lists adapters from sysfs text files, without opening a device. list_ftdi_devices matches each
// directory's ids against kFtdiModels, fills a record through first_line and sorts the records. A
// file that cannot be read gives an empty string here, which fails the id scan and skips the
// entry, or counts as 0 in a number.
std::string first_line(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::string s;
  std::getline(in, s);
  return s;
}

}  // namespace

bool list_ftdi_devices(std::vector<FtdiDevice>& found, std::string& why, const std::string& sysfs,
                       const std::string& nodes) {
  namespace fs = std::filesystem;
  found.clear();
  std::error_code ec;
  fs::directory_iterator it(sysfs, ec);
  if (ec) {
    why = sysfs + ": " + ec.message();
    return false;
  }
  for (const fs::directory_entry& entry : it) {
    const fs::path& dir = entry.path();
    if (!fs::exists(dir / "idVendor")) continue;  // an interface, not a device
    unsigned vid = 0, pid = 0;
    if (std::sscanf(first_line(dir / "idVendor").c_str(), "%x", &vid) != 1 ||
        std::sscanf(first_line(dir / "idProduct").c_str(), "%x", &pid) != 1)
      continue;
    for (const FtdiModel& model : kFtdiModels) {
      if (model.vid != vid || model.pid != pid) continue;
      FtdiDevice dev;
      dev.model = &model;
      dev.serial = first_line(dir / "serial");
      dev.bus = std::atoi(first_line(dir / "busnum").c_str());
      dev.address = std::atoi(first_line(dir / "devnum").c_str());
      // A missing or blank count parses as 0; the floor of 1 keeps interface A.
      dev.interfaces = std::max(1, std::atoi(first_line(dir / "bNumInterfaces").c_str()));
      char node[32];
      // Node names are padded to three digits: bus 1, address 7 gives /001/007.
      std::snprintf(node, sizeof node, "/%03d/%03d", dev.bus, dev.address);
      dev.may_open = ::access((nodes + node).c_str(), R_OK | W_OK) == 0;
      found.push_back(dev);
    }
  }
  // Directory iteration has no set order, so sorting keeps the list steady between calls.
  std::sort(found.begin(), found.end(), [](const FtdiDevice& a, const FtdiDevice& b) {
    return a.bus != b.bus ? a.bus < b.bus : a.address < b.address;
  });
  return true;
}

}  // namespace qm
