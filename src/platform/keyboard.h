// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// BIOS key codes: scan code in the high byte, character in the low byte.

#include <cstdint>
#include <functional>

namespace qm {

namespace key {
inline constexpr uint16_t kEnter = 0x1C0D;
inline constexpr uint16_t kBackspace = 0x0E08;
inline constexpr uint16_t kEsc = 0x011B;
inline constexpr uint16_t kTab = 0x0F09;
inline constexpr uint16_t kSpace = 0x3920;
inline constexpr uint16_t kF1 = 0x3B00;
inline constexpr uint16_t kF2 = 0x3C00;
inline constexpr uint16_t kF3 = 0x3D00;
inline constexpr uint16_t kF4 = 0x3E00;
inline constexpr uint16_t kF5 = 0x3F00;
inline constexpr uint16_t kF6 = 0x4000;
inline constexpr uint16_t kF7 = 0x4100;
inline constexpr uint16_t kF8 = 0x4200;
inline constexpr uint16_t kF9 = 0x4300;
inline constexpr uint16_t kF10 = 0x4400;
inline constexpr uint16_t kHome = 0x4700;
inline constexpr uint16_t kUp = 0x4800;
inline constexpr uint16_t kPgUp = 0x4900;
inline constexpr uint16_t kLeft = 0x4B00;
inline constexpr uint16_t kRight = 0x4D00;
inline constexpr uint16_t kEnd = 0x4F00;
inline constexpr uint16_t kDown = 0x5000;
inline constexpr uint16_t kPgDn = 0x5100;
inline constexpr uint16_t kIns = 0x5200;
inline constexpr uint16_t kDel = 0x5300;
inline constexpr uint16_t kCtrlC = 0x2E03;
}  // namespace key

// What the character read gives for the keys that type a control
// character: the low byte of their key codes.
inline constexpr int kBackspaceChar = key::kBackspace & 0xFF;
inline constexpr int kTabChar = key::kTab & 0xFF;
inline constexpr int kEnterChar = key::kEnter & 0xFF;

// The BIOS key code of a printable ASCII character on a US keyboard, or 0.
uint16_t ascii_key(char c);

// Thrown by a key read when no key can ever come again (the terminal hung
// up): the station, not the keyboard, decides how the run ends.
struct KeyboardGone {};

class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Key test: true when a key is waiting; the key stays waiting.
  virtual bool key_waiting() = 0;
  // Key read: waits (blocking, never spinning) for a key and takes it.
  virtual uint16_t read_key() = 0;
  // Takes what has been typed meanwhile into the key buffer, without
  // waiting, as the PC's keyboard interrupt did during work: keys beyond
  // the buffer's 15 are dropped then, not queued for later.
  virtual void collect() {}

  // Rings for a key dropped because the buffer was full.
  std::function<void()> on_full;
};

}  // namespace qm
