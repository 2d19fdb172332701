// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The one way the station reaches an FTDI USB chip (FT232R, FT232H,
// FT2232H interface A) in synchronous bit-bang mode: libftdi1 on a real
// machine, a model of the chip in tests. In that mode every byte written
// goes out on the chip's pins at its byte rate, and the pins are sampled
// just before each byte goes out: the host reads one sample per byte
// written. The chip puts a byte out only while it has room for its sample.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qm {

struct FtdiModel {
  const char* name;
  uint16_t vid, pid;
  size_t tx_buffer;  // bytes the chip holds from the host
  size_t rx_buffer;  // samples it holds toward the host
};

// The chips the adapter may carry, with their buffers as their datasheets
// give them.
inline constexpr FtdiModel kFtdiModels[] = {
    {"FT232R", 0x0403, 0x6001, 256, 128},
    {"FT232H", 0x0403, 0x6014, 1024, 1024},
    {"FT2232H", 0x0403, 0x6010, 4096, 4096},
};

struct FtdiDevice {
  const FtdiModel* model = nullptr;
  std::string serial;  // may be empty
  int bus = 0, address = 0;  // where it sits, to open the very one listed
};

// What a call could not do; the back-end turns it into advice.
struct FtdiError {
  enum class Kind { none, access, busy, detach, gone, timeout, other };
  Kind kind = Kind::none;
  std::string text;  // libftdi's or libusb's words
  explicit operator bool() const { return kind != Kind::none; }
};

class FtdiChip {
 public:
  virtual ~FtdiChip() = default;
  // Every chip of the kinds above on the USB.
  virtual FtdiError list(std::vector<FtdiDevice>& found) = 0;
  // Opens interface A of the device, detaching the kernel's serial driver.
  virtual FtdiError open(const FtdiDevice& device) = 0;
  // Synchronous bit-bang with these pins as outputs; the baud rate sets the
  // byte rate (libftdi scales it for bit-bang), and the pins are purged.
  virtual FtdiError start_bitbang(uint8_t outputs, int baudrate) = 0;
  // Queues bytes for the pins and returns at once: the chip takes them as
  // it has room.
  virtual FtdiError write(std::span<const uint8_t> bytes) = 0;
  // Waits for exactly into.size() samples of bytes written before.
  virtual FtdiError read(std::span<uint8_t> into) = 0;
  virtual void close() = 0;
};

}  // namespace qm
