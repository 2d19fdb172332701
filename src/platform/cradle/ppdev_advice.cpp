// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/cradle/ppdev_advice.h"

#include <cerrno>

namespace qm {

namespace {

// Chooses the advice for a failed port call from its error number and the step that failed.
// permission_reason and in_use word the refusals from facts already in the PortError, so nothing
// here queries the system.
std::string permission_reason(const std::optional<DeviceAccess>& access) {
  // Mode 0660 with group lp names lp; mode 0600 names the owner, since joining the group would not
  // help.
  if (access && access->group_may_write && !access->group.empty())
    return "permission denied: the user needs to be in group " + access->group;
  if (access && !access->owner.empty()) return "permission denied: only " + access->owner + " may open it";
  return "permission denied";
}

std::string in_use(const PortError& e) {
  return e.printer_driver_loaded ? "in use by another driver (lp?): unload it (modprobe -r lp)"
                                 : "in use by another program";
}

}  // namespace

std::string ppdev_advice(const PortError& e) {
  using Step = PortError::Step;
  switch (e.error) {
    case ENXIO:
      if (e.step == Step::claim) return in_use(e);  // registering on the port was refused
      [[fallthrough]];
    case ENOENT:
    case ENODEV:
      if (e.step == Step::open) return "no such device: load the ppdev module (modprobe ppdev), or run with --sim FILE";
      return "no such device";
    case EBUSY:
      // A transfer runs on a port already claimed, so it is not blamed on another program: the
      // result is empty.
      if (e.step == Step::transfer) break;
      return in_use(e);
    case EACCES:
    case EPERM:
      return permission_reason(e.access);
    case ENOTTY:
    case EINVAL:
      return "not a printer port device";
    default:
      break;
  }
  return {};
}

}  // namespace qm
