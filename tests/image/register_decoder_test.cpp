// SPDX-License-Identifier: GPL-2.0-or-later
// The pager's register scheme read off bus bytes: what each byte of a run of
// frames meant, and the registers it leaves behind.
#include "image/register_decoder.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/hex_text.h"

namespace qm {
namespace {

using Kind = RegisterByte::Kind;

// A byte's meaning in a word or two: "row 2", "written 2/0" (row/index).
std::string shown(const RegisterByte& b) {
  auto place = [&] { return std::to_string(b.row) + "/" + std::to_string(b.index); };
  switch (b.kind) {
    case Kind::write_address: return "write";
    case Kind::read_address: return "read";
    case Kind::unknown_address: return "unknown address";
    case Kind::register_select: return "register " + hex(b.reg);
    case Kind::unknown_register: return "unknown register";
    case Kind::mode: return "mode " + hex(b.value);
    case Kind::row_address: return "row " + std::to_string(b.row);
    case Kind::extra_byte: return "extra for " + hex(b.reg);
    case Kind::row_data_written: return "written " + place();
    case Kind::row_data_read: return "read " + place();
    case Kind::for_no_device: return "no device";
    case Kind::for_no_register: return "no register";
  }
  return "?";
}

struct Case {
  const char* name;
  const char* bus;  // S start, P stop, else hex bytes
  std::vector<std::string> meant;
};

// Runs the bus words through a decoder. Before each byte, the place the
// decoder offers for the pager's next byte must be where that byte is then
// said to be read from: the simulated pager picks what it sends by it.
std::vector<std::string> decode(const char* bus) {
  RegisterDecoder d;
  std::vector<std::string> meant;
  std::istringstream words(bus);
  for (std::string w; words >> w;) {
    if (w == "S") {
      d.start();
    } else if (w == "P") {
      d.stop();
    } else {
      bool sends = d.pager_sends();
      int row = d.read_row(), index = d.read_index();
      RegisterByte b = d.byte(static_cast<uint8_t>(std::stoi(w, nullptr, 16)));
      EXPECT_EQ(sends, b.kind == Kind::row_data_read) << w;
      if (sends) {
        EXPECT_EQ(b.row, row) << w;
        EXPECT_EQ(b.index, index) << w;
      }
      meant.push_back(shown(b));
    }
  }
  return meant;
}

const Case kCases[] = {
    {"a row written, a seventh byte counted on", "S 4E 00 02 S 4E 07 10 S 4E 0A 11 22 33 44 55 66 77 P",
     {"write", "register 0x00", "mode 0x02", "write", "register 0x07", "row 2", "write", "register 0x0A",
      "written 2/0", "written 2/1", "written 2/2", "written 2/3", "written 2/4", "written 2/5", "written 2/6"}},
    {"a row read one byte a frame", "S 4E 07 38 S 4E 0A S 4F 99 P S 4F 98 P",
     {"write", "register 0x07", "row 7", "write", "register 0x0A", "read", "read 7/0", "read", "read 7/1"}},
    {"selecting row data again reads from byte 0", "S 4E 07 08 S 4E 0A S 4F 01 02 S 4E 0A S 4F 03",
     {"write", "register 0x07", "row 1", "write", "register 0x0A", "read", "read 1/0", "read 1/1", "write",
      "register 0x0A", "read", "read 1/0"}},
    {"a read before row data is selected", "S 4F FF S 4E 07 08 S 4F FF",
     {"read", "read -1/0", "write", "register 0x07", "row 1", "read", "read -1/0"}},
    {"the mode and row registers take one byte", "S 4E 00 02 00 S 4E 07 08 10 S 4E 0A 55",
     {"write", "register 0x00", "mode 0x02", "extra for 0x00", "write", "register 0x07", "row 1",
      "extra for 0x07", "write", "register 0x0A", "written 1/0"}},
    {"no row's address leaves no row selected", "S 4E 07 08 S 4E 07 09 S 4E 0A 55 S 4E 07 40 S 4E 0A 55",
     {"write", "register 0x07", "row 1", "write", "register 0x07", "row -1", "write", "register 0x0A",
      "written -1/0", "write", "register 0x07", "row -1", "write", "register 0x0A", "written -1/0"}},
    {"an unknown address until the next start", "S 50 4E 0A P 4E S 4E 00 01",
     {"unknown address", "no device", "no device", "no device", "write", "register 0x00", "mode 0x01"}},
    {"an unknown register leaves the one before selected", "S 4E 07 10 S 4E 0A S 4E 05 07 S 4F 42",
     {"write", "register 0x07", "row 2", "write", "register 0x0A", "write", "unknown register", "no register",
      "read", "read 2/0"}},
};

TEST(RegisterDecoder, SaysWhatEachByteMeant) {
  for (const Case& c : kCases) EXPECT_EQ(decode(c.bus), c.meant) << c.name;
}

TEST(RegisterDecoder, KeepsTheModeLastSetOnThePager) {
  RegisterDecoder d;
  EXPECT_EQ(d.mode(), 0x00);
  auto frame = [&d](std::initializer_list<uint8_t> bytes) {
    d.start();
    for (uint8_t b : bytes) d.byte(b);
    d.stop();
  };
  frame({0x4E, 0x00, 0x02});
  EXPECT_EQ(d.mode(), 0x02);
  frame({0x4C, 0x00, 0x05});  // another device's
  frame({0x4E, 0x00, 0x02, 0x05});  // one byte too many
  EXPECT_EQ(d.mode(), 0x02);
}

}  // namespace
}  // namespace qm
