#pragma once
// Characters a terminal sends as themselves, as BIOS key codes.

#include <cstdint>

namespace qm {

// The BIOS key code of a character typed on a US keyboard (printable ASCII,
// the Ctrl combinations, DEL or BS for Backspace), or 0 when no such key
// types it.
uint16_t typed_key(uint32_t ch);

// One character as the key decoder hands it over. The terminal library no
// longer decodes keys, so a decoded code has no key.
struct TermInput {
  bool decoded;
  uint32_t code;
};
inline uint16_t bios_key(TermInput in) { return in.decoded ? 0 : typed_key(in.code); }

}  // namespace qm
