// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal_keys.h"

#include <gtest/gtest.h>

#include "platform/keyboard.h"

namespace qm {
namespace {

uint16_t typed(uint32_t ch) { return typed_key(ch); }

TEST(TerminalKeys, TypedCharacters) {
  struct Case {
    uint32_t ch;
    uint16_t bios;
  };
  const Case cases[] = {
      {'\r', key::kEnter},  {'\n', key::kEnter},     {0x7F, key::kBackspace},
      {0x08, key::kBackspace}, {0x1B, key::kEsc},    {'\t', key::kTab},
      {' ', key::kSpace},   {0x03, key::kCtrlC},     {0x01, 0x1E01},
      {0x1A, 0x2C1A},       {0x00, 0x0300},          {'a', 0x1E61},
      {'A', 0x1E41},        {'0', 0x0B30},           {'1', 0x0231},
      {'9', 0x0A39},        {'f', 0x2166},           {'F', 0x2146},
      {'~', 0x297E},        {'/', 0x352F},           {'?', 0x353F},
      {'"', 0x2822},        {'\\', 0x2B5C},          {'|', 0x2B7C},
  };
  for (const Case& c : cases) EXPECT_EQ(typed(c.ch), c.bios) << std::hex << c.ch;
}

TEST(TerminalKeys, EveryPrintableAsciiCarriesItsCharacter) {
  for (uint32_t ch = 0x20; ch < 0x7F; ++ch) {
    const uint16_t k = typed(ch);
    EXPECT_EQ(k & 0xFF, ch) << ch;
    EXPECT_NE(k >> 8, 0) << ch;
  }
}

TEST(TerminalKeys, CharactersNoUsKeyTypesHaveNoCode) {
  EXPECT_EQ(typed(0xE9), 0);  // é
  EXPECT_EQ(typed(0x2500), 0);  // a box character
  EXPECT_EQ(typed(0x10FFFF), 0);
}

}  // namespace
}  // namespace qm
