// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Input fields and number readers: the line entry every screen of the
// station shares.

#include <cstdint>
#include <string>

#include "platform/platform.h"

namespace qm {

enum class Echo { typed, masked };  // masked echoes '*' for each character

std::string get_h(Platform& pf, int len, Echo echo = Echo::typed);  // hexadecimal digits
std::string get_d(Platform& pf, int len, Echo echo = Echo::typed);  // decimal digits
std::string get_c(Platform& pf, int len, Echo echo = Echo::typed);  // printable characters

// Backspace in an input field: blanks the cell left of the cursor and
// leaves the cursor on it.
void erase_left(Platform& pf);

uint32_t get_keyh(Platform& pf, int len, Echo echo = Echo::typed);  // len capped at 8
uint32_t get_keyd(Platform& pf, int len);                           // len capped at 100

}  // namespace qm
