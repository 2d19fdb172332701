// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/cradle/ppdev_port.h"

#include "platform/cradle/ppdev_advice.h"
#include "platform/error_text.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>

namespace qm {

PpdevPort::PpdevPort(std::string device) : device_(std::move(device)) {}

PpdevPort::~PpdevPort() { close_device(); }

namespace {

std::optional<DeviceAccess> access_of(const std::string& device) {
  struct stat st{};
  if (::stat(device.c_str(), &st) != 0) return std::nullopt;
  DeviceAccess a;
  if (const passwd* p = ::getpwuid(st.st_uid)) a.owner = p->pw_name;
  if (const group* g = ::getgrgid(st.st_gid)) a.group = g->gr_name;
  a.group_may_write = (st.st_mode & S_IWGRP) != 0;
  return a;
}

// The kernel's printer driver registers on every port it finds, and then
// no one else may have the port for itself.
bool printer_driver_loaded() {
  std::error_code ignored;
  return std::filesystem::exists("/sys/module/lp", ignored);
}

}  // namespace

PortError PpdevPort::error_from_errno(PortError::Step step, const char* doing, int err) const {
  PortError e{device_, std::string(doing) + ": " + error_text(err), err, step};
  if (err == EACCES || err == EPERM) e.access = access_of(device_);
  if (step == PortError::Step::claim && (err == ENXIO || err == EBUSY))
    e.printer_driver_loaded = printer_driver_loaded();
  e.advice = ppdev_advice(e);
  return e;
}

std::optional<PortError> PpdevPort::claim() {
  fault_.reset();
  if (fd_ < 0) {
    int fd = ::open(device_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return error_from_errno(PortError::Step::open, "open", errno);
    // Exclusive use must be asked for before the first claim; no other
    // driver may touch the lines in the middle of a bit.
    if (::ioctl(fd, PPEXCL) < 0) {
      int err = errno;
      ::close(fd);
      return error_from_errno(PortError::Step::claim, "exclusive use", err);
    }
    fd_ = fd;
  }
  if (::ioctl(fd_, PPCLAIM) < 0) {
    int err = errno;
    close_device();  // open afresh next time: the device may have gone
    return error_from_errno(PortError::Step::claim, "claim", err);
  }
  claimed_ = true;
  return std::nullopt;
}

void PpdevPort::release() {
  if (!claimed_) return;
  claimed_ = false;
  if (::ioctl(fd_, PPRELEASE) < 0 || fault_) close_device();
}

void PpdevPort::write_data(uint8_t value) {
  if (!claimed_ || fault_) return;
  unsigned char v = value;
  if (::ioctl(fd_, PPWDATA, &v) < 0) fault_ = error_from_errno(PortError::Step::transfer, "write", errno);
}

uint8_t PpdevPort::read_status() {
  if (!claimed_ || fault_) return 0;
  unsigned char v = 0;
  if (::ioctl(fd_, PPRSTATUS, &v) < 0) {
    fault_ = error_from_errno(PortError::Step::transfer, "read", errno);
    return 0;
  }
  return v;
}

void PpdevPort::close_device() {
  if (fd_ < 0) return;
  if (claimed_) ::ioctl(fd_, PPRELEASE);
  claimed_ = false;
  ::close(fd_);
  fd_ = -1;
}

}  // namespace qm
