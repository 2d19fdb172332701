// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/keys/terminal_keys.h"

#include <gtest/gtest.h>

#include "platform/keyboard.h"

namespace qm {
namespace {

uint16_t typed(uint32_t ch) { return typed_key(ch); }

// Characters and the BIOS codes of the US keys that type them: the scripted
// keys (ascii_key) and the terminal (typed_key) must both give these.
struct UsKey {
  char ch;
  uint16_t bios;
};
constexpr UsKey kUsKeys[] = {
    {'\r', key::kEnter},  {'\n', key::kEnter}, {'\b', key::kBackspace}, {0x1B, key::kEsc},
    {'\t', key::kTab},    {' ', key::kSpace},  {0x03, key::kCtrlC},      {0x01, 0x1E01},
    {0x1A, 0x2C1A},       {'a', 0x1E61},      {'A', 0x1E41},           {'q', 0x1071},
    {'Q', 0x1051},        {'m', 0x326D},      {'0', 0x0B30},           {'1', 0x0231},
    {'9', 0x0A39},        {'f', 0x2166},      {'F', 0x2146},           {'~', 0x297E},
    {'/', 0x352F},        {'?', 0x353F},      {'"', 0x2822},           {'\\', 0x2B5C},
    {'|', 0x2B7C},
};

TEST(KeyCodes, ScriptedCharactersCarryTheirUsScanCodes) {
  for (const UsKey& k : kUsKeys) EXPECT_EQ(ascii_key(k.ch), k.bios) << std::hex << int(k.ch);
  EXPECT_EQ(ascii_key('\x7f'), 0);
}

TEST(TerminalKeys, TypedCharacters) {
  for (const UsKey& k : kUsKeys) EXPECT_EQ(typed(static_cast<uint8_t>(k.ch)), k.bios) << std::hex << int(k.ch);
  // What a terminal sends for Backspace, and Ctrl-Space or Ctrl-@.
  EXPECT_EQ(typed(0x7F), key::kBackspace);
  EXPECT_EQ(typed(0x00), 0x0300);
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
