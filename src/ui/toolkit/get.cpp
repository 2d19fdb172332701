// SPDX-License-Identifier: GPL-2.0-or-later
#include "ui/toolkit/get.h"

#include <cctype>

#include "ui/toolkit/beeps.h"

namespace qm {

namespace {

bool is_hex(int c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }
bool is_dec(int c) { return c >= '0' && c <= '9'; }
bool is_printable(int c) { return c >= 0x20 && c <= 0x7E; }

std::string input_field(Platform& pf, int len, Echo echo, bool (*accepts)(int)) {
  std::string text;
  while (static_cast<int>(text.size()) < len) {
    int c = pf.getch();
    if (c == kBackspaceChar) {
      if (text.empty()) continue;
      erase_left(pf);
      text.pop_back();
    } else if (c == kEnterChar) {
      break;
    } else if (accepts(c)) {
      pf.plain_char(echo == Echo::masked ? '*' : static_cast<uint8_t>(c));
      text += static_cast<char>(c);
    } else {
      err_sound(pf);
    }
  }
  return text;
}

}  // namespace

void erase_left(Platform& pf) {
  pf.gotoxy(pf.wherex() - 1, pf.wherey());
  pf.cputs(" ");
  pf.gotoxy(pf.wherex() - 1, pf.wherey());
}

std::string get_h(Platform& pf, int len, Echo echo) { return input_field(pf, len, echo, is_hex); }
std::string get_d(Platform& pf, int len, Echo echo) { return input_field(pf, len, echo, is_dec); }
std::string get_c(Platform& pf, int len, Echo echo) { return input_field(pf, len, echo, is_printable); }

uint32_t get_keyd(Platform& pf, int len) {
  uint64_t value = 0;
  for (char c : get_d(pf, len > 100 ? 100 : len)) {
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > 0xFFFFFFFFu) value = 0x100000000u;  // saturates like strtoul on a 32-bit long
  }
  return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
}

uint32_t get_keyh(Platform& pf, int len, Echo echo) {
  uint32_t value = 0;
  for (char c : get_h(pf, len > 8 ? 8 : len, echo)) {
    int digit = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10;
    value = value << 4 | static_cast<uint32_t>(digit);
  }
  return value;
}

}  // namespace qm
