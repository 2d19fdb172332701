// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/keys/key_decoder.h"

#include <array>
#include <span>

#include "platform/cp437.h"
#include "platform/keyboard.h"
#include "platform/keys/terminal_keys.h"

namespace qm {

namespace {

constexpr uint8_t kEscByte = 0x1B;
// Real key sequences are a dozen bytes at most; a longer one is line noise
// or a report nobody asked for, swallowed whole up to its final byte.
constexpr size_t kMaxSequence = 32;

// Modifier bits as xterm sends them: its parameter minus one.
constexpr unsigned kShift = 1;
constexpr unsigned kAlt = 2;
constexpr unsigned kCtrl = 4;
constexpr unsigned kMeta = 8;

// A grey or function key as a PC gives it plain, with Shift, with Ctrl and
// with Alt. With several modifiers Alt wins over Ctrl and Ctrl over Shift,
// as in the BIOS keyboard handler.
struct Named {
  uint16_t plain, shift, ctrl, alt;
};

enum Id : uint8_t {
  kIdUp, kIdDown, kIdRight, kIdLeft, kIdHome, kIdEnd, kIdPgUp, kIdPgDn,
  kIdIns, kIdDel, kIdCenter, kIdBackTab, kIdF1,  // F1 to F12 follow in order
};

constexpr std::array<Named, kIdF1 + 12> kNamed = [] {
  std::array<Named, kIdF1 + 12> t{};
  t[kIdUp] = {key::kUp, key::kUp, 0x8D00, 0x9800};
  t[kIdDown] = {key::kDown, key::kDown, 0x9100, 0xA000};
  t[kIdRight] = {key::kRight, key::kRight, 0x7400, 0x9D00};
  t[kIdLeft] = {key::kLeft, key::kLeft, 0x7300, 0x9B00};
  t[kIdHome] = {key::kHome, key::kHome, 0x7700, 0x9700};
  t[kIdEnd] = {key::kEnd, key::kEnd, 0x7500, 0x9F00};
  t[kIdPgUp] = {key::kPgUp, key::kPgUp, 0x8400, 0x9900};
  t[kIdPgDn] = {key::kPgDn, key::kPgDn, 0x7600, 0xA100};
  t[kIdIns] = {key::kIns, key::kIns, 0x9200, 0xA200};
  t[kIdDel] = {key::kDel, key::kDel, 0x9300, 0xA300};
  // Keypad 5 without NumLock; Alt with it starts a PC's code entry, no key.
  t[kIdCenter] = {0x4C00, 0x4C00, 0x8F00, kUnknownKey};
  t[kIdBackTab] = {0x0F00, 0x0F00, 0x9400, 0xA500};
  for (unsigned i = 0; i < 10; ++i) {
    const auto scan = [&](unsigned first) { return static_cast<uint16_t>((first + i) << 8); };
    t[kIdF1 + i] = {scan(0x3B), scan(0x54), scan(0x5E), scan(0x68)};
  }
  t[kIdF1 + 10] = {0x8500, 0x8700, 0x8900, 0x8B00};
  t[kIdF1 + 11] = {0x8600, 0x8800, 0x8A00, 0x8C00};
  return t;
}();

uint16_t named_key(unsigned id, unsigned mods) {
  const Named& n = kNamed[id];
  if (mods & (kAlt | kMeta)) return n.alt;
  if (mods & kCtrl) return n.ctrl;
  if (mods & kShift) return n.shift;
  return n.plain;
}

uint16_t ascii_byte_key(uint8_t byte) { return typed_key(byte); }

// The Alt form of a character key: its scan code with character 0, but
// Alt-Tab and Alt-Space as the PC gives them.
uint16_t alt_of_character(uint16_t code) {
  if (code == key::kTab) return 0xA500;
  if (code == key::kSpace) return key::kSpace;
  if (code == kUnknownKey || (code & 0xFF) == 0 || (code & 0xFF00) == 0) return kUnknownKey;
  return static_cast<uint16_t>(code & 0xFF00);
}

// The Alt form of any key a sequence gave.
uint16_t alt_of(uint16_t code) {
  for (const Named& n : kNamed)
    if (code == n.plain || code == n.shift || code == n.ctrl || code == n.alt) return n.alt;
  return alt_of_character(code);
}

bool is_digit(uint8_t b) { return b >= '0' && b <= '9'; }

// ESC and a digit: the function key of that number, ESC 0 being F10.
uint16_t digit_function_key(uint8_t digit) {
  return named_key(kIdF1 + (digit == '0' ? 9 : digit - '1'), 0);
}

// The numbers of a parameter string such as "1;5"; 0 stands for an empty
// field. Empty when it holds anything else (private markers, sub-parameters).
std::optional<std::vector<unsigned>> numbers(std::span<const uint8_t> params) {
  std::vector<unsigned> out(1, 0);
  for (uint8_t b : params) {
    if (b == ';') {
      out.push_back(0);
    } else if (is_digit(b)) {
      if (out.back() > 9999) return std::nullopt;
      out.back() = out.back() * 10 + (b - '0');
    } else {
      return std::nullopt;
    }
  }
  if (params.empty()) out.clear();
  return out;
}

// xterm's modifier parameter as modifier bits; 0 (absent) is none.
std::optional<unsigned> modifier_bits(unsigned m) {
  if (m == 0) return 0u;
  if (m > 256) return std::nullopt;
  return m - 1;
}

// The key of a number before '~' (vt220, xterm, rxvt, PuTTY, Linux console),
// with the Shift that rxvt and PuTTY fold into F13 to F20.
std::optional<std::pair<unsigned, unsigned>> tilde_key(unsigned n) {
  switch (n) {
    case 1: case 7: return std::pair{kIdHome, 0u};
    case 2: return std::pair{kIdIns, 0u};
    case 3: return std::pair{kIdDel, 0u};
    case 4: case 8: return std::pair{kIdEnd, 0u};
    case 5: return std::pair{kIdPgUp, 0u};
    case 6: return std::pair{kIdPgDn, 0u};
    case 11: case 12: case 13: case 14: case 15: return std::pair{kIdF1 + n - 11, 0u};
    case 17: case 18: case 19: case 20: case 21: return std::pair{kIdF1 + n - 12, 0u};
    case 23: case 24: return std::pair{kIdF1 + n - 13, 0u};
    case 25: case 26: return std::pair{kIdF1 + n - 23, kShift};
    case 28: case 29: return std::pair{kIdF1 + n - 24, kShift};
    case 31: case 32: case 33: case 34: return std::pair{kIdF1 + n - 25, kShift};
    default: return std::nullopt;
  }
}

// The key of a letter ending a CSI or SS3 sequence.
std::optional<unsigned> letter_key(uint8_t final_byte) {
  switch (final_byte) {
    case 'A': return kIdUp;
    case 'B': return kIdDown;
    case 'C': return kIdRight;
    case 'D': return kIdLeft;
    case 'H': return kIdHome;
    case 'F': return kIdEnd;
    case 'E': case 'G': return kIdCenter;
    case 'P': case 'Q': case 'R': case 'S': return kIdF1 + (final_byte - 'P');
    default: return std::nullopt;
  }
}

// Modifiers of a letter form: none, "m" (old xterm) or "1;m".
std::optional<unsigned> letter_modifiers(const std::vector<unsigned>& n) {
  if (n.empty()) return 0u;
  if (n.size() == 1) return modifier_bits(n[0]);
  if (n.size() == 2 && n[0] <= 1) return modifier_bits(n[1]);
  return std::nullopt;
}

// rxvt's arrows: lower-case finals, Shift after CSI and Ctrl after SS3.
std::optional<unsigned> rxvt_arrow(uint8_t final_byte) {
  switch (final_byte) {
    case 'a': return kIdUp;
    case 'b': return kIdDown;
    case 'c': return kIdRight;
    case 'd': return kIdLeft;
    default: return std::nullopt;
  }
}

// The keypad in application mode, with NumLock's characters on the PC
// keypad's scan codes.
std::optional<uint16_t> keypad_key(uint8_t final_byte) {
  switch (final_byte) {
    case 'M': return key::kEnter;
    case 'j': return 0x372A;  // *
    case 'k': return 0x4E2B;  // +
    case 'l': return ascii_key(',');
    case 'm': return 0x4A2D;  // -
    case 'n': return 0x532E;  // .
    case 'o': return 0x352F;  // /
    case 'p': return 0x5230;
    case 'q': return 0x4F31;
    case 'r': return 0x5032;
    case 's': return 0x5133;
    case 't': return 0x4B34;
    case 'u': return 0x4C35;
    case 'v': return 0x4D36;
    case 'w': return 0x4737;
    case 'x': return 0x4838;
    case 'y': return 0x4939;
    case 'X': return ascii_key('=');
    default: return std::nullopt;
  }
}

uint16_t csi_key(std::span<const uint8_t> params, uint8_t final_byte, unsigned extra) {
  const auto n = numbers(params);
  if (!n) return kUnknownKey;
  if (final_byte == '~' || final_byte == '^' || final_byte == '$' || final_byte == '@') {
    if (n->empty() || n->size() > 2 || (n->size() == 2 && final_byte != '~')) return kUnknownKey;
    const auto k = tilde_key((*n)[0]);
    if (!k) return kUnknownKey;
    unsigned mods = k->second | extra;
    if (n->size() == 2) {
      const auto m = modifier_bits((*n)[1]);
      if (!m) return kUnknownKey;
      mods |= *m;
    }
    if (final_byte == '^') mods |= kCtrl;
    if (final_byte == '$') mods |= kShift;
    if (final_byte == '@') mods |= kCtrl | kShift;
    return named_key(k->first, mods);
  }
  if (const auto id = rxvt_arrow(final_byte); id && n->empty()) return named_key(*id, kShift | extra);
  const auto id = final_byte == 'Z' ? std::optional<unsigned>(kIdBackTab) : letter_key(final_byte);
  const auto mods = letter_modifiers(*n);
  if (!id || !mods) return kUnknownKey;
  return named_key(*id, *mods | extra);
}

uint16_t ss3_key(std::span<const uint8_t> params, uint8_t final_byte, unsigned extra) {
  const auto n = numbers(params);
  if (!n) return kUnknownKey;
  if (const auto k = keypad_key(final_byte)) return extra ? kUnknownKey : *k;
  if (const auto id = rxvt_arrow(final_byte); id && n->empty()) return named_key(*id, kCtrl | extra);
  const auto id = letter_key(final_byte);
  const auto mods = letter_modifiers(*n);
  if (!id || !mods) return kUnknownKey;
  return named_key(*id, *mods | extra);
}

enum class Progress { more, done, broken };
struct Step {
  Progress progress;
  uint16_t key = kUnknownKey;
};

// Where a sequence stands: body is everything after the ESC, starting with
// '[' (CSI) or 'O' (SS3). A broken one is unknown up to, not including, its
// last byte.
Step parse_sequence(std::span<const uint8_t> body, bool overlong, unsigned extra) {
  const uint8_t last = body.back();
  if (overlong) {
    if (last >= 0x20 && last <= 0x3F) return {Progress::more};
    if (last >= 0x40 && last <= 0x7E) return {Progress::done};
    return {Progress::broken};
  }
  const auto rest = body.subspan(1);
  if (rest.empty()) return {Progress::more};
  if (body[0] == 'O') {
    for (size_t i = 0; i < rest.size(); ++i) {
      const uint8_t b = rest[i];
      if (b < 0x20 || b > 0x7E) return {Progress::broken};
      if (is_digit(b) || b == ';') continue;
      return {Progress::done, ss3_key(rest.first(i), b, extra)};
    }
    return {Progress::more};
  }
  if (body[0] != '[') return {Progress::broken};
  if (rest[0] == '[') {  // the Linux console's F1 to F5
    if (rest.size() == 1) return {Progress::more};
    if (rest[1] < 0x40 || rest[1] > 0x7E) return {Progress::broken};
    if (rest[1] >= 'A' && rest[1] <= 'E') return {Progress::done, named_key(kIdF1 + (rest[1] - 'A'), extra)};
    return {Progress::done};
  }
  bool digits_only = true;
  for (size_t i = 0; i < rest.size(); ++i) {
    const uint8_t b = rest[i];
    // rxvt ends its Shift forms with '$', otherwise an intermediate byte.
    if (b == '$' && i > 0 && digits_only) return {Progress::done, csi_key(rest.first(i), b, extra)};
    if (b >= 0x20 && b <= 0x3F) {
      digits_only = digits_only && is_digit(b);
      continue;
    }
    if (b >= 0x40 && b <= 0x7E) return {Progress::done, csi_key(rest.first(i), b, extra)};
    return {Progress::broken};
  }
  return {Progress::more};
}

std::string_view as_text(const std::vector<uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

KeyDecoder::KeyDecoder(Encoding encoding, ByteToUnicode to_unicode, unsigned esc_delay_ms,
                       unsigned digit_window_ms)
    : encoding_(encoding),
      to_unicode_(std::move(to_unicode)),
      esc_delay_ms_(esc_delay_ms),
      digit_window_ms_(digit_window_ms) {}

void KeyDecoder::add_sequence(std::string_view bytes, uint16_t key) {
  if (key == 0 || bytes.size() < 2 || bytes.size() > kMaxSequence + 1 || bytes[0] != kEscByte) return;
  const std::string body(bytes.substr(1));
  for (auto& [known, code] : sequences_)
    if (known == body) {
      code = key;
      return;
    }
  sequences_.emplace_back(body, key);
}

std::optional<uint16_t> KeyDecoder::registered(std::string_view body) const {
  for (const auto& [known, code] : sequences_)
    if (known == body) return code;
  return std::nullopt;
}

bool KeyDecoder::registered_extends(std::string_view body) const {
  for (const auto& [known, code] : sequences_)
    if (known.size() > body.size() && known.starts_with(body)) return true;
  return false;
}

void KeyDecoder::feed(uint8_t byte, uint64_t now_ms, std::vector<uint16_t>& out) {
  // A byte after a deadline finds the pending bytes settled, whether or not
  // the caller got round to expire() in between.
  settle_due(now_ms, out);
  switch (mode_) {
    case Mode::idle: start(byte, now_ms, out); break;
    case Mode::utf8: utf8_byte(byte, now_ms, out); break;
    case Mode::escape: escape_byte(byte, now_ms, out); break;
  }
}

void KeyDecoder::finish(uint16_t key, std::vector<uint16_t>& out) {
  out.push_back(key);
  mode_ = Mode::idle;
  pending_.clear();
  esc_prefix_ = false;
  alt_character_ = false;
  overlong_ = false;
  utf8_needed_ = 0;
}

void KeyDecoder::start(uint8_t byte, uint64_t now_ms, std::vector<uint16_t>& out) {
  last_ms_ = now_ms;
  if (byte == kEscByte) {
    mode_ = Mode::escape;
    started_ms_ = now_ms;
    return;
  }
  if (byte < 0x80) {
    out.push_back(ascii_byte_key(byte));
    return;
  }
  if (encoding_ == Encoding::single_byte) {
    const char32_t ch = to_unicode_ ? to_unicode_(byte) : 0;
    const auto pc = ch ? unicode_to_cp437(ch) : std::nullopt;
    out.push_back(pc && *pc >= 0x80 ? *pc : kUnknownKey);
    return;
  }
  // Lead bytes of two, three and four byte characters; anything else
  // (a continuation byte, an overlong or out-of-range lead) is one key.
  if (byte >= 0xC2 && byte <= 0xDF) {
    utf8_needed_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    utf8_needed_ = 2;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    utf8_needed_ = 3;
  } else {
    out.push_back(kUnknownKey);
    return;
  }
  mode_ = Mode::utf8;
  pending_.assign(1, byte);
}

void KeyDecoder::utf8_byte(uint8_t byte, uint64_t now_ms, std::vector<uint16_t>& out) {
  // The second byte also rules out overlong forms, surrogates and code
  // points past U+10FFFF.
  uint8_t low = 0x80, high = 0xBF;
  if (pending_.size() == 1) {
    switch (pending_[0]) {
      case 0xE0: low = 0xA0; break;
      case 0xED: high = 0x9F; break;
      case 0xF0: low = 0x90; break;
      case 0xF4: high = 0x8F; break;
      default: break;
    }
  }
  if (byte < low || byte > high) {
    finish(kUnknownKey, out);
    start(byte, now_ms, out);
    return;
  }
  pending_.push_back(byte);
  last_ms_ = now_ms;
  if (--utf8_needed_ > 0) return;
  char32_t ch = pending_[0] & (0x7F >> pending_.size());
  for (size_t i = 1; i < pending_.size(); ++i) ch = ch << 6 | (pending_[i] & 0x3F);
  const auto pc = unicode_to_cp437(ch);
  finish(pc && *pc >= 0x80 && !alt_character_ ? *pc : kUnknownKey, out);
}

void KeyDecoder::escape_byte(uint8_t byte, uint64_t now_ms, std::vector<uint16_t>& out) {
  const bool in_time = now_ms < last_ms_ + esc_delay_ms_;
  if (pending_.empty()) {
    if (esc_prefix_ && byte != '[' && byte != 'O' && !registered_extends(std::string(1, char(byte)))) {
      // ESC ESC and no sequence: the first ESC is a key of its own.
      out.push_back(key::kEsc);
      esc_prefix_ = false;
    }
    if (!esc_prefix_ && is_digit(byte)) {
      finish(digit_function_key(byte), out);
      return;
    }
    if (!in_time) {
      // Typed after the ESC, not sent with it.
      finish(key::kEsc, out);
      start(byte, now_ms, out);
      return;
    }
  }
  const std::string body = std::string(as_text(pending_)) + char(byte);
  const unsigned extra = esc_prefix_ ? kAlt : 0;
  if (registered_extends(body)) {
    if (pending_.size() < kMaxSequence) pending_.push_back(byte);
    last_ms_ = now_ms;
    return;
  }
  if (const auto k = registered(body)) {
    finish(extra ? alt_of(*k) : *k, out);
    return;
  }
  if (pending_.empty()) {
    if (byte == '[' || byte == 'O') {
      pending_.push_back(byte);
      last_ms_ = now_ms;
      return;
    }
    if (byte == kEscByte) {
      esc_prefix_ = true;
      started_ms_ = last_ms_ = now_ms;
      return;
    }
    // ESC at once followed by a character: Alt with it.
    if (byte < 0x80) {
      finish(alt_of_character(ascii_byte_key(byte)), out);
      return;
    }
    if (encoding_ == Encoding::single_byte) {
      finish(kUnknownKey, out);
      return;
    }
    mode_ = Mode::idle;
    start(byte, now_ms, out);
    alt_character_ = mode_ == Mode::utf8;
    return;
  }
  std::vector<uint8_t> candidate = pending_;
  candidate.push_back(byte);
  const Step step = parse_sequence(candidate, overlong_, extra);
  switch (step.progress) {
    case Progress::more:
      if (candidate.size() > kMaxSequence) overlong_ = true;
      else pending_ = std::move(candidate);
      last_ms_ = now_ms;
      return;
    case Progress::done:
      finish(overlong_ ? kUnknownKey : step.key, out);
      return;
    case Progress::broken:
      finish(kUnknownKey, out);
      start(byte, now_ms, out);
      return;
  }
}

uint16_t KeyDecoder::settled_sequence() const {
  if (overlong_) return kUnknownKey;
  if (const auto k = registered(as_text(pending_))) return esc_prefix_ ? alt_of(*k) : *k;
  // ESC [ or ESC O and nothing more: Alt with that character.
  if (pending_.size() == 1) return alt_of_character(ascii_byte_key(pending_[0]));
  return kUnknownKey;
}

void KeyDecoder::settle_due(uint64_t now_ms, std::vector<uint16_t>& out) {
  switch (mode_) {
    case Mode::idle: return;
    case Mode::utf8:
      if (now_ms >= last_ms_ + esc_delay_ms_) finish(kUnknownKey, out);
      return;
    case Mode::escape:
      if (!pending_.empty()) {
        if (now_ms >= last_ms_ + esc_delay_ms_) finish(settled_sequence(), out);
        return;
      }
      if (esc_prefix_ && now_ms >= last_ms_ + esc_delay_ms_) {
        // ESC ESC with nothing after: the first is ESC, the second waits
        // out its digit window.
        out.push_back(key::kEsc);
        esc_prefix_ = false;
      }
      if (!esc_prefix_ && now_ms >= started_ms_ + digit_window_ms_) finish(key::kEsc, out);
      return;
  }
}

std::optional<uint64_t> KeyDecoder::deadline() const {
  switch (mode_) {
    case Mode::idle: return std::nullopt;
    case Mode::utf8: return last_ms_ + esc_delay_ms_;
    case Mode::escape:
      if (pending_.empty() && !esc_prefix_) return started_ms_ + digit_window_ms_;
      return last_ms_ + esc_delay_ms_;
  }
  return std::nullopt;
}

void KeyDecoder::expire(uint64_t now_ms, std::vector<uint16_t>& out) { settle_due(now_ms, out); }

}  // namespace qm
