#include "platform/terminal_keys.h"

#include <gtest/gtest.h>

#include "platform/keyboard.h"

namespace qm {
namespace {

uint16_t decoded(std::string_view name) {
  const int code = decoded_code(name);
  EXPECT_GE(code, 0) << name;
  return bios_key({true, static_cast<uint32_t>(code)});
}

uint16_t typed(uint32_t ch) { return bios_key({false, ch}); }

TEST(TerminalKeys, DecodedKeys) {
  struct Case {
    std::string_view name;
    uint16_t bios;
  };
  const Case cases[] = {
      {"KEY_ENTER", key::kEnter},    {"KEY_BACKSPACE", key::kBackspace},
      {"KEY_F(1)", key::kF1},        {"KEY_F(2)", key::kF2},
      {"KEY_F(3)", key::kF3},        {"KEY_F(4)", key::kF4},
      {"KEY_F(5)", key::kF5},        {"KEY_F(6)", key::kF6},
      {"KEY_F(7)", key::kF7},        {"KEY_F(8)", key::kF8},
      {"KEY_F(9)", key::kF9},        {"KEY_F(10)", key::kF10},
      {"KEY_UP", key::kUp},          {"KEY_DOWN", key::kDown},
      {"KEY_LEFT", key::kLeft},      {"KEY_RIGHT", key::kRight},
      {"KEY_HOME", key::kHome},      {"KEY_END", key::kEnd},
      {"KEY_PPAGE", key::kPgUp},     {"KEY_NPAGE", key::kPgDn},
      {"KEY_IC", key::kIns},         {"KEY_DC", key::kDel},
      {"KEY_A1", key::kHome},        {"KEY_C3", key::kPgDn},
  };
  for (const Case& c : cases) EXPECT_EQ(decoded(c.name), c.bios) << c.name;
}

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

TEST(TerminalKeys, UnknownKeysAreDropped) {
  EXPECT_EQ(typed(0xE9), 0);      // é: no US key
  EXPECT_EQ(typed(0x2500), 0);    // a typed box character
  EXPECT_EQ(typed(0x10FFFF), 0);
  EXPECT_EQ(bios_key({true, 0x7FFF}), 0);  // a decoded key outside the table
  EXPECT_EQ(decoded_code("KEY_NOSUCH"), -1);
}

TEST(TerminalKeys, TableNamesEachCodeOnce) {
  auto table = decoded_keys();
  for (size_t i = 0; i < table.size(); ++i)
    for (size_t j = i + 1; j < table.size(); ++j) {
      EXPECT_NE(table[i].code, table[j].code) << table[i].name << " " << table[j].name;
      EXPECT_NE(table[i].name, table[j].name);
    }
}

}  // namespace
}  // namespace qm
