// SPDX-License-Identifier: GPL-2.0-or-later
// libftdi1's and libusb's functions as the station's back-end calls them,
// over the chip models of standin::usb(). See ftdi_standin.h.
#include "ftdi_standin/ftdi_standin.h"

#include <ftdi.h>
#include <libusb.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

#include "platform/cradle/cradle_cable.h"

// Stands in for libusb and libftdi1 on top of chip models that run on a clock shared through
// usb(). A submit call hands its transfer to the model of the device and files it in in_flight;
// nothing ends until libusb_handle_events_timeout_completed() runs the models forward, after which
// complete() fills in the result and calls write_cb or read_cb. Those callbacks either resubmit
// the same transfer or set the control's completed flag, which ftdi_transfer_data_done() and
// ftdi_transfer_data_cancel() wait for before they free everything. The clock has to be set before
// any call that reads the time, and a context has to be opened before it can submit.
struct libusb_context {
  int unused = 0;
};
// Points at a Device owned by the Usb list, so it is valid only until Usb::reset() clears that
// list.
struct libusb_device {
  qm::standin::Device* d;
};
struct libusb_device_handle {
  qm::standin::Device* d;
};

namespace qm::standin {

// libftdi's guess of the type from bcdDevice (ftdi_usb_open_dev).
constexpr uint16_t kBcd[] = {0x200, 0x400, 0x500, 0x600, 0x700, 0x800, 0x900, 0x1000};
// Indexed by chip type, like kBcd and kFtdiChipTypes, so the three have to keep one order. Type 4,
// for example, has 0x700 and 0x6010, and opens as TYPE_2232H.
constexpr uint16_t kPid[] = {0x6001, 0x6001, 0x6010, 0x6001, 0x6010, 0x6011, 0x6014, 0x6015};

// A double holds whole nanoseconds exactly up to 2^53, about 104 days of clock time.
double now_ns() { return double(usb().clock->now().count()); }

// The transfers under way: libusb's own, by device and the model's id.
std::map<std::pair<Device*, int>, libusb_transfer*> in_flight;

// Null for a null context as well as for one that is not open; the callers turn both into one
// error code.
Device* device_of(ftdi_context* ftdi) { return ftdi && ftdi->usb_dev ? ftdi->usb_dev->d : nullptr; }

// Keeps the pointer and not a copy, so the text has to outlive the context: pass string literals.
// A null context is accepted because device_of() lets one through to here.
int error_return(ftdi_context* ftdi, int code, const char* text) {
  if (ftdi) ftdi->error_str = text;
  return code;
}

// libftdi's rounding of a baud rate to what the chip's divisor can make
// (ftdi_convert_baudrate): a base clock over a divisor in eighths, with
// the special divisors 1, 1.5 and 2 at the top.
int nearest_baud(int baud, int type) {
  bool h = type == TYPE_2232H || type == TYPE_4232H || type == TYPE_232H;
  double clk = 3'000'000;
  // The division is an integer one and gives 7324, so an H chip changes to the 12 MHz clock from
  // 733 baud upwards and stays at 3 MHz below that.
  if (h && baud * 10 > 120'000'000 / 0x3fff) clk = 12'000'000;
  if (baud >= clk) return int(clk);
  // Between the special divisors the rate drops to the next lower one: 2,500,000 at 3 MHz becomes
  // 2,000,000, which ftdi_set_baudrate() then refuses as too far off.
  if (baud >= clk / 1.5) return int(clk / 1.5);
  if (baud >= clk / 2) return int(clk / 2);
  // For 115200 at 3 MHz: 24,000,000 / 115200 = 208.3, rounded to 208 eighths, which makes 115385
  // baud.
  double eighths = std::round(clk * 8 / baud);
  // The largest divisor sets a floor: at 3 MHz no request comes out below 183 baud.
  eighths = std::min(eighths, double(0x1ffff));
  return int(std::lround(clk * 8 / eighths));
}

// A transfer cancelled or timed out carries what it had.
void complete(libusb_transfer* t, const FtdiBitbangModel::Done& done) {
  // The order is a ranking: a device that has gone hides a cancel, and a cancel hides a timeout.
  t->status = done.gone        ? LIBUSB_TRANSFER_NO_DEVICE
              : done.cancelled ? LIBUSB_TRANSFER_CANCELLED
              : done.timed_out ? LIBUSB_TRANSFER_TIMED_OUT
                               : LIBUSB_TRANSFER_COMPLETED;
  if (done.in && !done.data.empty()) std::memcpy(t->buffer, done.data.data(), done.data.size());
  t->actual_length = done.gone ? 0 : done.in ? int(done.data.size()) : int(done.sent);
  // Last, because the callback reads the status and length set above and may submit this same
  // transfer again.
  t->callback(t);
}

// The type indexes three tables unchecked, so it has to be 0 to 7.
Device::Device(int t, std::string s, int b, int a, int i)
    : type(t),
      interface(i),
      pid(kPid[t]),
      bcd_device(kBcd[t]),
      serial(std::move(s)),
      bus(b),
      address(a),
      model(kFtdiChipTypes[t]) {}

// Adds one Device for each interface, all with the same bus and address, and returns that of
// interface 0. The reference stays good when more chips are plugged in, since the list holds
// pointers and the Device itself does not move.
Device& Usb::plug(int type, std::string serial, int bus, int address) {
  size_t first = devices.size();
  for (int i = 0; i < kFtdiChipTypes[type].interfaces; ++i)
    devices.push_back(std::make_unique<Device>(type, serial, bus, address, i));
  return *devices[first];
}

Device& Usb::interface(const Device& chip, int i) {
  for (auto& d : devices)
    if (d->bus == chip.bus && d->address == chip.address && d->interface == i) return *d;
  throw std::out_of_range("no such interface");
}

// Acts on the model of this one interface; a chip with several needs a call for each. The Device
// stays in the list, so handles open on it still point at something.
void Usb::unplug(Device& d) { d.model.unplug(now_ns()); }

// Lays out a sysfs tree and the device nodes for the chips present. Folders from an earlier call
// are not removed, so a changed set of chips needs a fresh root.
void Usb::write_sysfs(const std::string& sysfs, const std::string& nodes) const {
  namespace fs = std::filesystem;
  fs::create_directories(sysfs);
  int n = 0;
  for (const auto& d : devices) {
    // The interfaces of a chip are one USB device, so only interface 0 gets a folder.
    if (!d->model.present() || d->interface != 0) continue;
    fs::path dir = fs::path(sysfs) / ("1-" + std::to_string(++n));
    fs::create_directories(dir);
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04x", d->vid);
    std::ofstream(dir / "idVendor") << hex << "\n";
    std::snprintf(hex, sizeof hex, "%04x", d->pid);
    std::ofstream(dir / "idProduct") << hex << "\n";
    if (!d->serial.empty()) std::ofstream(dir / "serial") << d->serial << "\n";
    std::ofstream(dir / "busnum") << d->bus << "\n";
    std::ofstream(dir / "devnum") << d->address << "\n";
    // The leading space is the kernel's own format, which pads this number to two places; a reader
    // has to skip it.
    std::ofstream(dir / "bNumInterfaces") << " " << kFtdiChipTypes[d->type].interfaces << "\n";
    // An interface's folder has no ids of its own.
    fs::create_directories(fs::path(sysfs) / ("1-" + std::to_string(n) + ":1.0"));
    char node[32];
    // Bus 1, address 5 gives the node 001/005. The bus folder is made first because ofstream
    // creates no folders.
    std::snprintf(node, sizeof node, "%03d", d->bus);
    fs::create_directories(fs::path(nodes) / node);
    std::snprintf(node, sizeof node, "%03d/%03d", d->bus, d->address);
    // A node this user may not open: as root, one that is not there.
    if (d->denied)
      fs::remove(fs::path(nodes) / node);
    else
      std::ofstream(fs::path(nodes) / node);
  }
}

// Destroys every Device, so contexts have to be closed before this. Transfers still in flight are
// forgotten but not freed, and the clock stays as it was set.
void Usb::reset() {
  devices.clear();
  in_flight.clear();
  tell_closes = false;
  late_every = 0;
  late_ns = 0;
  waits = 0;
}

Usb& usb() {
  static Usb u;
  return u;
}

// Both callbacks hold references, so the pager and the pin clock have to outlive the device or its
// use.
void wire_pager(Device& d, SimulatedPager& pager, PinClock& pins) {
  d.model.inputs = [&pager] {
    return cable::drive(cable::kUsbAdapterWiring.data_in, cable::level(cable::kDataIn, pager.read_status()), 0);
  };
  d.model.on_byte = [&pager, &pins](double at, uint8_t b, bool changed) {
    if (!changed) return;
    // Set before the write, so that whoever reads this clock during write_data() gets the time of
    // this byte on the pins, not the time at which the event call plays the transfer back.
    pins.at = at;
    pager.write_data(cable::data_register_of(b, cable::kUsbAdapterWiring));
  };
}

}  // namespace qm::standin

using qm::standin::Device;
using qm::standin::now_ns;
using qm::standin::usb;
using qm::standin::device_of;
using qm::standin::error_return;

extern "C" {

// libusb

const char* LIBUSB_CALL libusb_error_name(int code) {
  switch (code) {
    case LIBUSB_ERROR_IO: return "LIBUSB_ERROR_IO";
    case LIBUSB_ERROR_NO_DEVICE: return "LIBUSB_ERROR_NO_DEVICE";
    case LIBUSB_ERROR_TIMEOUT: return "LIBUSB_ERROR_TIMEOUT";
    case LIBUSB_ERROR_INTERRUPTED: return "LIBUSB_ERROR_INTERRUPTED";
    default: return "LIBUSB_ERROR_OTHER";
  }
}

// Only eight bits survive, here and in ftdi_usb_open_bus_addr(), so simulated buses and addresses
// have to stay within 0 to 255.
uint8_t LIBUSB_CALL libusb_get_bus_number(libusb_device* dev) { return uint8_t(dev->d->bus); }
uint8_t LIBUSB_CALL libusb_get_device_address(libusb_device* dev) { return uint8_t(dev->d->address); }

// Zeroed memory, so the fields the submit functions do not set start as 0. The argument, a count
// of isochronous packets, is ignored since the transfers here are bulk.
libusb_transfer* LIBUSB_CALL libusb_alloc_transfer(int) {
  return static_cast<libusb_transfer*>(std::calloc(1, sizeof(libusb_transfer)));
}
void LIBUSB_CALL libusb_free_transfer(libusb_transfer* t) { std::free(t); }

// The timeout (milliseconds, 0 for none) runs from the submission.
int LIBUSB_CALL libusb_submit_transfer(libusb_transfer* t) {
  Device* d = t->dev_handle->d;
  if (!d->model.present()) return LIBUSB_ERROR_NO_DEVICE;
  double timeout = double(t->timeout) * 1e6;
  // The top bit of the endpoint is the direction: 0x81 reads, 0x02 writes. Bytes to send are
  // copied now, while a read's buffer is filled only in complete() and has to live until then.
  int id = (t->endpoint & 0x80)
               ? d->model.submit_in(size_t(t->length), now_ns(), timeout)
               : d->model.submit_out(std::vector<uint8_t>(t->buffer, t->buffer + t->length), now_ns(), timeout);
  // The id is the model's own, so the device has to be part of the key.
  qm::standin::in_flight[{d, id}] = t;
  return 0;
}

// Only tells the model; the entry stays in in_flight until the event handling delivers the
// callback. A caller has to go on handling events before it frees the transfer.
int LIBUSB_CALL libusb_cancel_transfer(libusb_transfer* t) {
  for (auto& [key, tr] : qm::standin::in_flight)
    if (tr == t) {
      key.first->model.cancel(key.second, now_ns());
      return 0;
    }
  return LIBUSB_ERROR_NOT_FOUND;
}

// Sleeps until a transfer of a chip open in this context ends or the
// timeout runs out, then runs the callbacks of every transfer that had
// ended by the time it woke; returns at once when *completed is already
// set, as libusb does. Other contexts' chips go on by themselves: their
// transfers end in their own event handling.
int LIBUSB_CALL libusb_handle_events_timeout_completed(libusb_context* ctx, struct timeval* tv, int* completed) {
  if (completed && *completed) return 0;
  double limit = now_ns() + (double(tv->tv_sec) * 1e9 + double(tv->tv_usec) * 1e3);
  bool zero = tv->tv_sec == 0 && tv->tv_usec == 0;
  std::vector<Device*> mine;
  double reached = limit;
  bool ended = false;
  // First pass: runs each of this context's chips towards the limit and keeps the earliest end.
  // With a limit of 100 and ends at 80 and 60, reached becomes 80, then 60.
  for (auto& d : usb().devices) {
    if (!d->open || d->context != ctx) continue;
    mine.push_back(d.get());
    ++d->event_waits;
    if (zero) ++d->zero_timeout_waits;
    double t = d->model.run(limit);
    if (!d->model.done().empty() && t <= reached) {
      reached = t;
      ended = true;
    }
  }
  // A wait that ran out returns 0 just like one that ended a transfer; callers tell them apart by
  // the completed flag.
  if (!ended) {
    usb().clock->wait_until(std::chrono::nanoseconds(static_cast<int64_t>(limit)));
    return 0;
  }
  // With late_every at 3, each third wait that ends a transfer wakes late_ns later. The delay is
  // added before the second pass, so the chips run on through it. At 0 nothing is counted.
  if (usb().late_every && ++usb().waits % usb().late_every == 0) reached += usb().late_ns;
  usb().clock->wait_until(std::chrono::nanoseconds(static_cast<int64_t>(reached)));
  // Second pass: run() can stop short of the time asked, hence the loop. The results are gathered
  // before any callback runs, because a callback may submit to this same model.
  for (Device* d : mine) {
    std::vector<qm::FtdiBitbangModel::Done> done;
    for (;;) {
      double t = d->model.run(reached);
      for (auto& x : d->model.done()) done.push_back(std::move(x));
      d->model.done().clear();
      if (t >= reached) break;
    }
    for (const auto& x : done) {
      auto it = qm::standin::in_flight.find({d, x.id});
      if (it == qm::standin::in_flight.end()) continue;
      libusb_transfer* t = it->second;
      // Erased before the callback, which may submit the transfer again and so file it under a new
      // id.
      qm::standin::in_flight.erase(it);
      d->timeouts += x.timed_out;
      qm::standin::complete(t, x);
    }
  }
  return 0;
}

// libftdi

static void read_cb(libusb_transfer* transfer);
static void write_cb(libusb_transfer* transfer);

ftdi_context* ftdi_new(void) {
  auto* f = static_cast<ftdi_context*>(std::calloc(1, sizeof(ftdi_context)));
  // Its address is what ties an open chip to this context in the event handling.
  f->usb_ctx = new libusb_context;
  f->usb_read_timeout = 5000;
  f->usb_write_timeout = 5000;
  f->type = TYPE_BM;
  f->baudrate = -1;
  f->readbuffer_chunksize = 4096;
  f->writebuffer_chunksize = 4096;
  // From malloc, because ftdi_read_data_set_chunksize() reallocates it and ftdi_free() frees it.
  f->readbuffer = static_cast<unsigned char*>(std::malloc(4096));
  f->interface = 0;
  f->index = INTERFACE_A;
  // Named from the chip's side: in_ep takes what the host writes, out_ep gives what it reads.
  f->in_ep = 0x02;
  f->out_ep = 0x81;
  f->error_str = "";
  return f;
}

// Records the bit mode without resetting it, so the caller has to reset the pins first. The event
// handling passes over closed chips, so transfers have to be finished or cancelled before this.
int ftdi_usb_close(ftdi_context* ftdi) {
  Device* d = device_of(ftdi);
  if (!d) return -3;
  d->open = false;
  d->context = nullptr;
  ++d->closes;
  d->mode_at_close = d->model.bitmode();
  // libusb_release_interface() gives the interface back to the driver
  // that auto-detach took it from.
  if (ftdi->module_detach_mode == AUTO_DETACH_REATACH_SIO_MODULE) d->serial_driver = true;
  if (usb().tell_closes)
    std::fprintf(stderr, "stand-in: %s %s\n", d->serial.c_str(),
                 d->mode_at_close == BITMODE_RESET ? "reset and closed" : "closed in bit-bang mode");
  delete ftdi->usb_dev;
  ftdi->usb_dev = nullptr;
  return 0;
}

void ftdi_free(ftdi_context* ftdi) {
  if (!ftdi) return;
  if (ftdi->usb_dev) ftdi_usb_close(ftdi);
  delete ftdi->usb_ctx;
  std::free(ftdi->readbuffer);
  std::free(ftdi);
}

const char* ftdi_get_error_string(ftdi_context* ftdi) { return ftdi->error_str; }

// Has to come before the open, which claims the interface chosen here. INTERFACE_B, for example,
// gives i = 1 and the endpoints 0x04 and 0x83.
int ftdi_set_interface(ftdi_context* ftdi, enum ftdi_interface interface) {
  if (interface < INTERFACE_ANY || interface > INTERFACE_D) return error_return(ftdi, -2, "Unknown interface");
  int i = interface == INTERFACE_ANY ? 0 : int(interface) - int(INTERFACE_A);
  ftdi->interface = i;
  ftdi->index = INTERFACE_A + i;
  ftdi->in_ep = 0x02 + 2 * i;
  ftdi->out_ep = 0x81 + 2 * i;
  return 0;
}

int ftdi_usb_open_bus_addr(ftdi_context* ftdi, uint8_t bus, uint8_t addr) {
  for (auto& d : usb().devices) {
    if (d->bus != bus || d->address != addr || !d->model.present()) continue;
    // An interface the chip does not have: its claim fails.
    if (ftdi->interface >= qm::kFtdiChipTypes[d->type].interfaces)
      return error_return(ftdi, -5, "unable to claim usb device. Make sure the default FTDI driver is not in use");
    // Follows the check for an interface the chip lacks; the other way round, that case would run
    // off the list and come back as "not found".
    if (d->interface != ftdi->interface) continue;
    if (d->denied) return error_return(ftdi, -4, "libusb_open() failed");
    if (d->open) return error_return(ftdi, -5, "unable to claim usb device. Make sure the default FTDI driver is not in use");
    // A bound serial driver blocks the claim only in this mode; in the others it is detached, as
    // the line below records.
    if (d->serial_driver && ftdi->module_detach_mode == DONT_DETACH_SIO_MODULE)
      return error_return(ftdi, -5, "unable to claim usb device. Make sure the default FTDI driver is not in use");
    d->serial_driver = false;
    d->context = ftdi->usb_ctx;
    ftdi->usb_dev = new libusb_device_handle{d.get()};
    switch (d->bcd_device) {
      case 0x400: ftdi->type = TYPE_BM; break;
      // 0x200 is ambiguous: a BM chip without a serial number reports it too, so an empty serial
      // decides for BM.
      case 0x200: ftdi->type = d->serial.empty() ? TYPE_BM : TYPE_AM; break;
      case 0x500: ftdi->type = TYPE_2232C; break;
      case 0x600: ftdi->type = TYPE_R; break;
      case 0x700: ftdi->type = TYPE_2232H; break;
      case 0x800: ftdi->type = TYPE_4232H; break;
      case 0x900: ftdi->type = TYPE_232H; break;
      case 0x1000: ftdi->type = TYPE_230X; break;
    }
    // read_cb finds the status bytes by this size.
    ftdi->max_packet_size = unsigned(d->model.type().packet_size);
    ftdi->bitbang_enabled = 0;
    ftdi->readbuffer_offset = ftdi->readbuffer_remaining = 0;
    d->open = true;
    ++d->opens;
    // Each open starts in reset mode, in step with bitbang_enabled above, so bit-bang has to be
    // switched on again after it.
    d->model.set_bitmode(0, 0, now_ns());
    return 0;
  }
  return error_return(ftdi, -3, "usb device not found");
}

// The control requests are synchronous: the chip takes them at once.
int ftdi_set_latency_timer(ftdi_context* ftdi, unsigned char latency) {
  Device* d = device_of(ftdi);
  if (!d) return error_return(ftdi, -3, "USB device unavailable");
  if (latency < 1) return error_return(ftdi, -1, "latency out of range. Only valid for 1-255");
  if (!d->model.present()) return error_return(ftdi, -2, "unable to set latency timer");
  d->model.set_latency(latency);
  return 0;
}

int ftdi_set_bitmode(ftdi_context* ftdi, unsigned char bitmask, unsigned char mode) {
  Device* d = device_of(ftdi);
  if (!d) return error_return(ftdi, -2, "USB device unavailable");
  if (!d->model.present()) return error_return(ftdi, -1, "unable to configure bitbang mode. Perhaps not a BM/2232C type chip?");
  // Changed only after the presence check, so a failed request leaves the context as it was. The
  // flag below makes ftdi_set_baudrate() multiply by 4, so the mode has to be set before the rate.
  ftdi->bitbang_mode = mode;
  ftdi->bitbang_enabled = mode == BITMODE_RESET ? 0 : 1;
  d->model.set_bitmode(bitmask, mode, now_ns());
  return 0;
}

int ftdi_set_baudrate(ftdi_context* ftdi, int baudrate) {
  Device* d = device_of(ftdi);
  if (!d) return error_return(ftdi, -3, "USB device unavailable");
  if (ftdi->bitbang_enabled) {
    // Keeps the caller's figure, before the factor of 4.
    d->lowest_baud_asked = std::min(d->lowest_baud_asked, baudrate);
    baudrate *= 4;
  }
  if (baudrate <= 0) return error_return(ftdi, -1, "Silly baudrate <= 0.");
  int actual = qm::standin::nearest_baud(baudrate, ftdi->type);
  // Accepts about 5% either way. The first test also keeps the products within an int: actual is
  // at most 12,000,000, so a rate that passes is at most 24,000,000.
  if (actual * 2 < baudrate || (actual < baudrate ? actual * 21 < baudrate * 20 : baudrate * 21 < actual * 20))
    return error_return(ftdi, -1, "Unsupported baudrate. Note: bitbang baudrates are automatically multiplied by 4");
  if (!d->model.present()) return error_return(ftdi, -2, "Setting new baudrate failed");
  ftdi->baudrate = actual;
  d->model.set_baud(actual, now_ns());
  return 0;
}

// Clears both the chip and the samples kept in the context; with either left, the next read would
// begin with old samples.
int ftdi_tcioflush(ftdi_context* ftdi) {
  Device* d = device_of(ftdi);
  if (!d) return error_return(ftdi, -3, "USB device unavailable");
  if (!d->model.present()) return error_return(ftdi, -1, "FTDI purge of RX buffer failed");
  d->model.purge(now_ns());
  ftdi->readbuffer_offset = ftdi->readbuffer_remaining = 0;
  return 0;
}

// Drops samples kept from the last read. Not to be called during a read, whose transfer points
// into the old buffer.
int ftdi_read_data_set_chunksize(ftdi_context* ftdi, unsigned int chunksize) {
  if (!ftdi) return -1;
  ftdi->readbuffer_offset = ftdi->readbuffer_remaining = 0;
  ftdi->readbuffer = static_cast<unsigned char*>(std::realloc(ftdi->readbuffer, chunksize));
  ftdi->readbuffer_chunksize = chunksize;
  return 0;
}

// The write callback sends the rest in chunks, again after a timeout or
// an error, and stops only at a cancel or a failed submission (libftdi
// 1.5's ftdi_write_data_cb); the read callback takes the samples out of
// each packet behind its two status bytes, keeps what the caller did not
// ask for, and resubmits until the caller's count is in
// (ftdi_read_data_cb).
static void write_cb(libusb_transfer* transfer) {
  auto* tc = static_cast<ftdi_transfer_control*>(transfer->user_data);
  tc->offset += transfer->actual_length;
  // With chunks of 4096, a write of 10000 goes out as 4096, 4096 and 1808 before this holds.
  if (tc->offset == tc->size) {
    tc->completed = 1;
    return;
  }
  int size = std::min(tc->size - tc->offset, int(tc->ftdi->writebuffer_chunksize));
  transfer->length = size;
  transfer->buffer = tc->buf + tc->offset;
  if (transfer->status == LIBUSB_TRANSFER_CANCELLED)
    tc->completed = LIBUSB_TRANSFER_CANCELLED;
  else if (libusb_submit_transfer(transfer) < 0)
    tc->completed = 1;
}

static void read_cb(libusb_transfer* transfer) {
  auto* tc = static_cast<ftdi_transfer_control*>(transfer->user_data);
  ftdi_context* ftdi = tc->ftdi;
  int packet = int(ftdi->max_packet_size);
  int length = transfer->actual_length;
  // Two bytes or fewer are status alone, so there is nothing to take and the read is submitted
  // again.
  if (length > 2) {
    // Packed: each packet's status bytes dropped.
    unsigned char* b = ftdi->readbuffer;
    int samples = 0;
    // With packets of 64, a length of 130 holds 62, 62 and 0 samples, 124 in all. The pieces move
    // down within one buffer and can overlap, hence memmove.
    for (int at = 0; at < length; at += packet) {
      int n = std::min(packet, length - at) - 2;
      if (n > 0) std::memmove(b + samples, b + at + 2, size_t(n));
      samples += std::max(n, 0);
    }
    int want = tc->size - tc->offset;
    int take = std::min(want, samples);
    std::memcpy(tc->buf + tc->offset, b, size_t(take));
    tc->offset += take;
    ftdi->readbuffer_offset = unsigned(take);
    // Wanting 100 of those 124 leaves 24 at offset 100 for the next ftdi_read_data_submit().
    // Samples are left over only when the request is full, so a resubmission overwrites none.
    ftdi->readbuffer_remaining = unsigned(samples - take);
    if (tc->offset == tc->size) {
      tc->completed = 1;
      return;
    }
  }
  if (transfer->status == LIBUSB_TRANSFER_CANCELLED) {
    tc->completed = LIBUSB_TRANSFER_CANCELLED;
    return;
  }
  if (libusb_submit_transfer(transfer) < 0) tc->completed = 1;
}

// Zeroed, so completed and offset start at 0, and transfer stays null until a submission succeeds.
static ftdi_transfer_control* new_tc(ftdi_context* ftdi, unsigned char* buf, int size) {
  auto* tc = static_cast<ftdi_transfer_control*>(std::calloc(1, sizeof(ftdi_transfer_control)));
  tc->ftdi = ftdi;
  tc->buf = buf;
  tc->size = size;
  return tc;
}

// Later chunks are taken from buf by write_cb, so it has to stay valid until the write is done.
// Null means not open or refused, with nothing left to free.
ftdi_transfer_control* ftdi_write_data_submit(ftdi_context* ftdi, unsigned char* buf, int size) {
  if (!device_of(ftdi)) return nullptr;
  ftdi_transfer_control* tc = new_tc(ftdi, buf, size);
  libusb_transfer* t = libusb_alloc_transfer(0);
  t->dev_handle = ftdi->usb_dev;
  t->endpoint = static_cast<unsigned char>(ftdi->in_ep);
  t->buffer = buf;
  t->length = std::min(size, int(ftdi->writebuffer_chunksize));
  t->callback = write_cb;
  t->user_data = tc;
  t->timeout = unsigned(ftdi->usb_write_timeout);
  t->type = LIBUSB_TRANSFER_TYPE_BULK;
  if (libusb_submit_transfer(t) < 0) {
    libusb_free_transfer(t);
    std::free(tc);
    return nullptr;
  }
  tc->transfer = t;
  return tc;
}

ftdi_transfer_control* ftdi_read_data_submit(ftdi_context* ftdi, unsigned char* buf, int size) {
  if (!device_of(ftdi)) return nullptr;
  ftdi_transfer_control* tc = new_tc(ftdi, buf, size);
  // With 24 samples kept, a request for 10 is met here without a transfer and leaves 14; one for
  // 30 takes the 24 below and waits for 6 more.
  if (size <= int(ftdi->readbuffer_remaining)) {
    std::memcpy(buf, ftdi->readbuffer + ftdi->readbuffer_offset, size_t(size));
    ftdi->readbuffer_remaining -= unsigned(size);
    ftdi->readbuffer_offset += unsigned(size);
    tc->completed = 1;
    tc->offset = size;
    return tc;
  }
  if (ftdi->readbuffer_remaining) {
    std::memcpy(buf, ftdi->readbuffer + ftdi->readbuffer_offset, ftdi->readbuffer_remaining);
    tc->offset = int(ftdi->readbuffer_remaining);
  }
  // The buffer is now the target of the transfer, so what it held had to be copied out first.
  ftdi->readbuffer_remaining = ftdi->readbuffer_offset = 0;
  libusb_transfer* t = libusb_alloc_transfer(0);
  t->dev_handle = ftdi->usb_dev;
  t->endpoint = static_cast<unsigned char>(ftdi->out_ep);
  t->buffer = ftdi->readbuffer;
  t->length = int(ftdi->readbuffer_chunksize);
  t->callback = read_cb;
  t->user_data = tc;
  t->timeout = unsigned(ftdi->usb_read_timeout);
  t->type = LIBUSB_TRANSFER_TYPE_BULK;
  if (libusb_submit_transfer(t) < 0) {
    libusb_free_transfer(t);
    std::free(tc);
    return nullptr;
  }
  tc->transfer = t;
  return tc;
}

// As libftdi 1.5: polls libusb with a zero timeout until the transfer is
// done (so a caller that has not waited for it spins here).
int ftdi_transfer_data_done(ftdi_transfer_control* tc) {
  timeval to{0, 0};
  while (!tc->completed) {
    int ret = libusb_handle_events_timeout_completed(tc->ftdi->usb_ctx, &to, &tc->completed);
    if (ret == LIBUSB_ERROR_INTERRUPTED) continue;
    if (ret < 0) {
      libusb_cancel_transfer(tc->transfer);
      // The callback has to have run before the transfer is freed, since in_flight still points at
      // it.
      while (!tc->completed)
        if (libusb_handle_events_timeout_completed(tc->ftdi->usb_ctx, &to, &tc->completed) < 0) break;
      libusb_free_transfer(tc->transfer);
      std::free(tc);
      return ret;
    }
  }
  int ret = tc->offset;
  // Null when the read was met from kept samples. Otherwise any last status but completed gives
  // -1, even if some bytes had moved.
  if (tc->transfer) {
    if (tc->transfer->status != LIBUSB_TRANSFER_COMPLETED) ret = -1;
    libusb_free_transfer(tc->transfer);
  }
  std::free(tc);
  return ret;
}

// Takes the place of ftdi_transfer_data_done(): both free the control, so call just one of them,
// once. The count moved so far is not reported, and a null timeout means polling.
void ftdi_transfer_data_cancel(ftdi_transfer_control* tc, struct timeval* to) {
  timeval tv{0, 0};
  if (!tc->completed && tc->transfer) {
    if (!to) to = &tv;
    libusb_cancel_transfer(tc->transfer);
    while (!tc->completed)
      if (libusb_handle_events_timeout_completed(tc->ftdi->usb_ctx, to, &tc->completed) < 0) break;
  }
  if (tc->transfer) libusb_free_transfer(tc->transfer);
  std::free(tc);
}

}  // extern "C"
