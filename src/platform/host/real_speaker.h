// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "platform/display.h"
#include "platform/speaker.h"

namespace qm {

// The PC speaker as far as this machine offers one without privileges:
// the kernel's speaker input device when it is there and writable, else
// the console tone ioctl on a Linux virtual terminal, else one terminal
// bell per tone. No speaker at all is not an error.
class RealSpeaker : public Speaker {
 public:
  enum class Kind { input_device, console_tone, bell };

  // tty_fd: the station's terminal; bell: rings the terminal bell.
  RealSpeaker(int tty_fd, Display& bell);
  ~RealSpeaker() override;
  RealSpeaker(const RealSpeaker&) = delete;
  RealSpeaker& operator=(const RealSpeaker&) = delete;

  void sound(unsigned hz) override;
  void nosound() override;

  // Switches a sounding tone off using only async-signal-safe calls.
  void silence() const;

  Kind kind() const { return kind_; }

 private:
  Kind kind_ = Kind::bell;
  int fd_ = -1;  // input device or terminal, by kind
  bool owns_fd_ = false;
  Display& bell_;
  unsigned sounding_ = 0;
};

}  // namespace qm
