// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/real_speaker.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace qm {

namespace {
// Chooses one way of making tones at construction and keeps it for the object's life: an event
// device, else the console ioctl, else the bell. sound() and silence() both switch on that choice.
// On the two device paths frequency 0 means off, so stopping a tone reuses the call that starts
// one.
constexpr long kPitClock = 1193180;  // Hz: the PC timer the console ioctl divides

bool has_bit(const unsigned char* bits, int bit) { return bits[bit / 8] & (1 << (bit % 8)); }

// An event device that can play tones, opened for writing, or -1.
int open_tone_device(const std::string& path) {
  int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  unsigned char ev[(EV_MAX + 7) / 8] = {};
  unsigned char snd[(SND_MAX + 7) / 8 + 1] = {};
  // Both levels must match: the device reports sound events at all, and among them tones of a
  // given frequency rather than just a click or bell.
  if (ioctl(fd, EVIOCGBIT(0, sizeof ev), ev) >= 0 && has_bit(ev, EV_SND) &&
      ioctl(fd, EVIOCGBIT(EV_SND, sizeof snd), snd) >= 0 && has_bit(snd, SND_TONE))
    return fd;
  close(fd);
  return -1;
}

int find_tone_device() {
  DIR* dir = opendir("/dev/input");
  if (!dir) return -1;
  int fd = -1;
  while (dirent* e = readdir(dir)) {
    if (std::strncmp(e->d_name, "event", 5) != 0) continue;
    fd = open_tone_device(std::string("/dev/input/") + e->d_name);
    if (fd >= 0) break;
  }
  closedir(dir);
  return fd;
}

bool write_tone(int fd, unsigned hz) {
  input_event ev{};
  ev.type = EV_SND;
  ev.code = SND_TONE;
  ev.value = static_cast<int>(hz);
  return write(fd, &ev, sizeof ev) == static_cast<ssize_t>(sizeof ev);
}

bool is_virtual_terminal(int fd) {
  char type = 0;
  return ioctl(fd, KDGKBTYPE, &type) == 0;
}

bool console_tone(int fd, unsigned hz) {
  // 1000 Hz gives divisor 1193; a frequency above kPitClock would divide to 0, which switches the
  // tone off.
  const long divisor = hz ? kPitClock / hz : 0;
  return ioctl(fd, KIOCSOUND, divisor) == 0;
}
}  // namespace

RealSpeaker::RealSpeaker(int tty_fd, Display& bell) : bell_(bell) {
  if (int fd = find_tone_device(); fd >= 0) {
    kind_ = Kind::input_device;
    fd_ = fd;
    owns_fd_ = true;
  } else if (tty_fd >= 0 && is_virtual_terminal(tty_fd) && console_tone(tty_fd, 0)) {
    // Switching off is harmless and tells whether we may switch on.
    kind_ = Kind::console_tone;
    // Borrowed from the terminal: owns_fd_ stays false, so the destructor leaves it open.
    fd_ = tty_fd;
  }
}

RealSpeaker::~RealSpeaker() {
  silence();
  if (owns_fd_) close(fd_);
}

void RealSpeaker::sound(unsigned hz) {
  if (hz == 0) return nosound();
  switch (kind_) {
    case Kind::input_device:
      write_tone(fd_, hz);
      break;
    case Kind::console_tone:
      console_tone(fd_, hz);
      break;
    case Kind::bell:
      if (hz != sounding_) bell_.bell();  // a bell has no length: once per tone
      break;
  }
  sounding_ = hz;
}

void RealSpeaker::nosound() {
  silence();
  sounding_ = 0;
}

// Leaves sounding_ alone, so in bell mode repeating the same frequency after this stays quiet,
// whereas after nosound() it rings again.
void RealSpeaker::silence() const {
  switch (kind_) {
    case Kind::input_device:
      write_tone(fd_, 0);
      break;
    case Kind::console_tone:
      console_tone(fd_, 0);
      break;
    case Kind::bell:
      break;
  }
}

}  // namespace qm
