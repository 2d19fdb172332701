// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The one way the station reaches an FTDI USB chip in synchronous bit-bang
// mode: libftdi1 on a real machine, a model of the chip in tests. In that
// mode every byte written goes out on the chip's pins at its byte clock,
// and the pins are sampled just before each byte goes out: the host reads
// one sample per byte written. The chip puts a byte out only while it has
// room for its sample; the samples come back in USB packets.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qm {

// The USB ids the adapter may carry; which chip answers is known only
// once it is open (0403:6001 is also the FT232BM and FT245R, 0403:6010
// also the FT2232C/D). The udev rule and README list the same ids.
struct FtdiModel {
  const char* name;
  uint16_t vid, pid;
};
inline constexpr FtdiModel kFtdiModels[] = {
    {"FT232R", 0x0403, 0x6001},
    {"FT232H", 0x0403, 0x6014},
    {"FT2232H", 0x0403, 0x6010},
    {"FT4232H", 0x0403, 0x6011},
};

// "FT232R, FT232H, ...", for messages and the help.
inline std::string ftdi_model_names() {
  std::string names;
  for (const FtdiModel& m : kFtdiModels) names += (names.empty() ? "" : ", ") + std::string(m.name);
  return names;
}

// A chip as libftdi tells it after the open, in libftdi's order of types
// (enum ftdi_chip_type), with what its datasheet and FTDI's bit-bang note
// say of it.
struct FtdiChipType {
  const char* name;
  size_t tx_buffer;  // bytes the chip holds from the host
  size_t rx_buffer;  // samples it holds toward the host
  size_t packet_size;  // USB bulk packet: 64 at full speed, 512 at high speed, 2 of them status
  // Bytes per second in synchronous bit-bang for each baud asked of
  // libftdi (which asks the chip for four times that). For the R, BM and
  // 2232C/D chips FTDI's bit-bang note (AN232R-01) gives 16 times the
  // programmed rate: 64. FTDI documents no byte clock for synchronous
  // bit-bang on the H chips; their 80 is OUR ASSUMPTION. The rate is
  // measured at the claim in any case: users report anywhere from a
  // quarter of the figure to four times it.
  double bytes_per_baud;
  bool synchronous_bitbang;
  // The byte clock is locked to the USB's (the H chips); the others' byte
  // periods vary (FT232R errata; AN232R-01: the divided clock is not
  // synced to the USB's).
  bool clock_locked;
  int interfaces;  // A, B, ...: each a bit-bang port of its own
};
inline constexpr FtdiChipType kFtdiChipTypes[] = {
    {"FT8U232AM", 384, 128, 64, 64, false, false, 1},
    {"FT232BM", 384, 128, 64, 64, false, false, 1},
    {"FT2232C/D", 384, 128, 64, 64, true, false, 2},
    {"FT232R", 256, 128, 64, 64, true, false, 1},
    {"FT2232H", 4096, 4096, 512, 80, true, true, 2},
    {"FT4232H", 2048, 2048, 512, 80, true, true, 4},
    {"FT232H", 1024, 1024, 512, 80, true, true, 1},
    {"FT-X", 512, 512, 64, 64, true, false, 1},
};
inline constexpr int kFtdiTypeCount = static_cast<int>(std::size(kFtdiChipTypes));

struct FtdiDevice {
  const FtdiModel* model = nullptr;
  std::string serial;  // may be empty
  int bus = 0, address = 0;  // where it sits, to open the very one listed
  bool may_open = true;  // this user has write access to its device node
  int interfaces = 1;    // as the device describes itself
  int interface = 0;     // the one to open: 0 for A, 1 for B, ...
};

// What a call could not do; the back-end turns it into advice.
struct FtdiError {
  enum class Kind { none, access, busy, detach, gone, timeout, unsupported, other };
  Kind kind = Kind::none;
  std::string text;  // libftdi's or libusb's words
  explicit operator bool() const { return kind != Kind::none; }
};

class FtdiChip {
 public:
  virtual ~FtdiChip() = default;
  // Every chip with one of the ids above on the USB.
  virtual FtdiError list(std::vector<FtdiDevice>& found) = 0;
  // Opens the device's interface, detaching the kernel's serial driver;
  // a chip without synchronous bit-bang is refused (unsupported).
  virtual FtdiError open(const FtdiDevice& device) = 0;
  // The chip as detected at the open.
  virtual const FtdiChipType& type() const = 0;
  // Synchronous bit-bang with these pins as outputs; the baud rate sets the
  // byte clock (bytes_per_baud), and the pins are purged.
  virtual FtdiError start_bitbang(uint8_t outputs, int baudrate) = 0;
  // The USB transfer a read waits on, in bytes with the status bytes: a
  // transfer ends when it is full or at a short packet. Short ones come
  // back soon in a stream; long ones keep the chip from stalling while the
  // host is away.
  virtual void set_read_size(size_t bytes) = 0;
  // Queues bytes for the pins and returns at once: the chip takes them as
  // it has room.
  virtual FtdiError write(std::span<const uint8_t> bytes) = 0;
  // Waits for exactly into.size() samples of bytes written before; past
  // `within` the read is given up (timeout).
  virtual FtdiError read(std::span<uint8_t> into, std::chrono::nanoseconds within) = 0;
  // Samples already come in that no read has taken yet: the chip reads
  // ahead, with several transfers in flight.
  virtual size_t ready() const = 0;
  // Times the chip may have stalled for want of a read: with samples owed,
  // every read transfer had come back before one was sent again (the
  // host was away).
  virtual uint64_t gaps() const = 0;
  // Pins back to their reset state (BITMODE_RESET) and the device let go.
  virtual void close() = 0;
  // The same from a signal handler; false where it cannot be done there.
  virtual bool close_in_signal() { return false; }
};

}  // namespace qm
