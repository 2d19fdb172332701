#pragma once
// Terminal keys as BIOS key codes.

#include <cstdint>
#include <span>
#include <string_view>

namespace qm {

// One read from the terminal: a character, or the code of a key the
// terminal library decoded from an escape sequence itself.
struct TermInput {
  bool decoded;
  uint32_t code;
};

// The BIOS key code of a terminal key, or 0 when the station has no code
// for it (the key is then dropped).
uint16_t bios_key(TermInput in);

// The decoded keys the station knows, by the terminal library's names, so
// that code without the library's header can name them.
struct DecodedKey {
  std::string_view name;
  int code;
  uint16_t bios;
};
std::span<const DecodedKey> decoded_keys();

// The library's code of a decoded key by name, or -1.
int decoded_code(std::string_view name);

}  // namespace qm
