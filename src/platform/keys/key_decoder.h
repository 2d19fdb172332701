// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Terminal input bytes to BIOS key codes. The station decodes the bytes
// itself, one at a time, so that no byte (an invalid one, a stray 8-bit
// character, an unknown escape sequence) can hold back the keys after it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm {

// A key that no filter and no key handler takes: a character of code page
// 437's upper half with scan code 0. Non-CP437 characters, invalid bytes and
// unknown escape sequences arrive as this one key each.
inline constexpr uint16_t kUnknownKey = 0x00FF;

class KeyDecoder {
 public:
  // How a byte from 0x80 up is read: as part of UTF-8, or as one character
  // of the locale's single-byte character set.
  enum class Encoding { utf8, single_byte };
  // For single_byte: the Unicode code point of a byte from 0x80 up in the
  // locale's character set, or 0 when it has none.
  using ByteToUnicode = std::function<char32_t(uint8_t)>;

  // esc_delay_ms: how long after an ESC the bytes of an escape sequence may
  // still arrive. digit_window_ms: how long after an ESC a digit still makes
  // it a function key (ESC 1 = F1 ... ESC 0 = F10).
  explicit KeyDecoder(Encoding encoding, ByteToUnicode to_unicode = {}, unsigned esc_delay_ms = 25,
                      unsigned digit_window_ms = 1000);

  // One byte read from the terminal at now_ms (a monotonic time in
  // milliseconds); the keys it completes are appended to out, in order.
  // Never appends 0.
  void feed(uint8_t byte, uint64_t now_ms, std::vector<uint16_t>& out);

  // When bytes are pending: the time by which, if no further byte arrives,
  // expire() must be called. Empty when nothing is pending.
  std::optional<uint64_t> deadline() const;

  // Settles what is pending as of now_ms (a lone ESC becomes ESC once the
  // digit window is over; a cut-off sequence becomes kUnknownKey). Before the
  // deadline it settles nothing.
  void expire(uint64_t now_ms, std::vector<uint16_t>& out);

  // A key string of this terminal (from its terminfo entry) with the BIOS key
  // it stands for. It wins over the built-in forms, so a terminal whose keys
  // clash with them (a VT52's ESC A for Up) is still read right. Taken only
  // when it starts with ESC, has 2 to 33 bytes and key is not 0.
  void add_sequence(std::string_view bytes, uint16_t key);

 private:
  enum class Mode { idle, utf8, escape };

  void start(uint8_t byte, uint64_t now_ms, std::vector<uint16_t>& out);
  void utf8_byte(uint8_t byte, uint64_t now_ms, std::vector<uint16_t>& out);
  void escape_byte(uint8_t byte, uint64_t now_ms, std::vector<uint16_t>& out);
  void settle_due(uint64_t now_ms, std::vector<uint16_t>& out);
  void finish(uint16_t key, std::vector<uint16_t>& out);
  uint16_t settled_sequence() const;
  std::optional<uint16_t> registered(std::string_view body) const;
  bool registered_extends(std::string_view body) const;

  Encoding encoding_;
  ByteToUnicode to_unicode_;
  unsigned esc_delay_ms_;
  unsigned digit_window_ms_;
  Mode mode_ = Mode::idle;
  // Bytes of an unfinished character, or of an escape sequence after its
  // ESC (empty for a lone ESC).
  std::vector<uint8_t> pending_;
  // When the ESC came (the second one of ESC ESC), and the latest byte.
  uint64_t started_ms_ = 0;
  uint64_t last_ms_ = 0;
  // ESC ESC: an Alt prefix in front of a sequence (rxvt's Alt forms).
  bool esc_prefix_ = false;
  // A UTF-8 character typed with Alt (ESC first).
  bool alt_character_ = false;
  // A sequence past the length cap: swallowed up to its end, then unknown.
  bool overlong_ = false;
  unsigned utf8_needed_ = 0;
  std::vector<std::pair<std::string, uint16_t>> sequences_;  // bodies, after the ESC
};

}  // namespace qm
