/*
 * Drives a printer port's data and status lines through Linux's ppdev device, one ioctl per byte.
 * claim() opens the device if needed and takes the port; write_data() and read_status() act only
 * between it and release(). The first failed transfer is kept in fault_, which makes later ones do
 * nothing until the next claim() clears it. The descriptor stays open between claims unless a call
 * on it failed.
 */
#include "platform/ppdev_port.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace qm {

PpdevPort::PpdevPort(std::string device) : device_(std::move(device)) {}

PpdevPort::~PpdevPort() { close_device(); }

PortError PpdevPort::error_from_errno(const std::string& doing, int err) const {
  switch (err) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
      return {device_, "no such device"};
    case EACCES:
    case EPERM: {
      struct stat st{};
      // stat() needs no read or write permission on the node itself, so its group can be named
      // even when opening it was refused.
      if (::stat(device_.c_str(), &st) == 0) {
        if (const group* g = ::getgrgid(st.st_gid))
          return {device_, std::string("permission denied: the user needs to be in group ") + g->gr_name};
      }
      return {device_, "permission denied: the user needs its group, usually lp"};
    }
    case EBUSY:
      return {device_, "busy: another program or driver is using the port"};
    case ENOTTY:
    case EINVAL:
      return {device_, "not a printer port device"};
    default:
      return {device_, doing + ": " + std::strerror(err)};
  }
}

std::optional<PortError> PpdevPort::claim() {
  fault_.reset();
  if (fd_ < 0) {
    int fd = ::open(device_.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) return error_from_errno("open", errno);
    // Exclusive use must be asked for before the first claim; no other
    // driver may touch the lines in the middle of a bit.
    if (::ioctl(fd, PPEXCL) < 0) {
      // Saved first, because close() may overwrite errno.
      int err = errno;
      ::close(fd);
      return error_from_errno("exclusive use", err);
    }
    fd_ = fd;
  }
  if (::ioctl(fd_, PPCLAIM) < 0) {
    int err = errno;
    close_device();  // open afresh next time: the device may have gone
    return error_from_errno("claim", err);
  }
  claimed_ = true;
  return std::nullopt;
}

void PpdevPort::release() {
  if (!claimed_) return;
  // Cleared before close_device() can run, which would otherwise release the port a second time. A
  // fault also closes the descriptor, so the next claim() opens the device anew.
  claimed_ = false;
  if (::ioctl(fd_, PPRELEASE) < 0 || fault_) close_device();
}

void PpdevPort::write_data(uint8_t value) {
  if (!claimed_ || fault_) return;
  unsigned char v = value;
  if (::ioctl(fd_, PPWDATA, &v) < 0) fault_ = error_from_errno("write", errno);
}

uint8_t PpdevPort::read_status() {
  // 0 can also be a real reading; only fault_ tells a failed read apart.
  if (!claimed_ || fault_) return 0;
  unsigned char v = 0;
  if (::ioctl(fd_, PPRSTATUS, &v) < 0) {
    fault_ = error_from_errno("read", errno);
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
