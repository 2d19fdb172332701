// SPDX-License-Identifier: GPL-2.0-or-later
// The file name entry: one word, echoed at the cursor, edited with Backspace.

#include "ui/toolkit/name_entry.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

#include "support/rig.h"

namespace qm::test {
namespace {

using Script = std::function<void(ScriptedKeyboard&)>;

struct EntryCase {
  const char* what;
  Script keys;
  std::string word;  // what the entry returns
  std::string echo;  // row 18 from column 42 afterwards
  friend void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.what; }
};

class NameEntry : public ::testing::TestWithParam<EntryCase> {};

// Each case: the word the entry returns and the echo it leaves on the line.
TEST_P(NameEntry, WordAndEcho) {
  const EntryCase& c = GetParam();
  Rig rig;
  // The prompt's colour up to column 70, the help box's beyond it.
  rig.pf.textattr(0x1F);
  rig.pf.gotoxy(42, 18);
  rig.pf.cputs(std::string(33, ' '));
  rig.pf.textattr(0x0E);
  rig.pf.gotoxy(42, 18);
  rig.pf.cputs(std::string(29, ' '));
  rig.pf.gotoxy(42, 18);
  c.keys(rig.keys);
  std::string word;
  rig.run([&] { word = read_word(rig.pf, 16, 33); });
  EXPECT_EQ(word, c.word);
  EXPECT_EQ(rig.text(42, 18, static_cast<int>(c.echo.size()) + 1), c.echo + " ");
  EXPECT_TRUE(rig.attr_run(42, 18, 29, 0x0E) && rig.attr_run(71, 18, 4, 0x1F))
      << "echo and rub-outs keep the cells' colours";
  EXPECT_EQ(rig.keys.pending(), 0u);
  EXPECT_TRUE(rig.tones().empty());
}

void enter(ScriptedKeyboard& k) { k.press(key::kEnter); }

INSTANTIATE_TEST_SUITE_P(
    Cases, NameEntry,
    ::testing::Values(
        EntryCase{"plain", [](auto& k) { k.type("PAGER1"); enter(k); }, "PAGER1", "PAGER1"},
        // Skipped in the word, kept in the echo.
        EntryCase{"leading blanks echoed",
                  [](auto& k) { k.type("  AB"); enter(k); }, "AB", "  AB"},
        // Empty and blank lines are skipped, their blanks wiped.
        EntryCase{"blank lines skipped",
                  [](auto& k) { enter(k); k.type("   "); enter(k); k.type("X"); enter(k); }, "X", "X"},
        EntryCase{"backspace edits",
                  [](auto& k) {
                    k.type("ABD");
                    k.press(key::kBackspace);
                    k.press(key::kBackspace);
                    k.type("C");
                    enter(k);
                  },
                  "AC", "AC"},
        EntryCase{"backspace past the end",
                  [](auto& k) {
                    k.type("   ABCDEFGHIJKLMNOPQRSTUVWXYZ0123");  // to column 74
                    for (int i = 0; i < 29; ++i) k.press(key::kBackspace);
                    k.type("Z");
                    enter(k);
                  },
                  "AZ", "   AZ"},
        EntryCase{"backspace when empty",
                  [](auto& k) { k.press(key::kBackspace); k.type("Q"); enter(k); }, "Q", "Q"},
        // Keys without a character are dropped whole, scan code and all.
        EntryCase{"F3 and arrows dropped",
                  [](auto& k) {
                    k.type("A");
                    k.press(key::kF3);  // scan 0x3D would be '='
                    k.press(key::kLeft);  // scan 0x4B would be 'K'
                    k.type("B");
                    enter(k);
                  },
                  "AB", "AB"},
        EntryCase{"control keys ignored",
                  [](auto& k) { k.press(key::kEsc); k.type("A"); k.press(key::kCtrlC); enter(k); }, "A", "A"},
        EntryCase{"second word discarded",
                  [](auto& k) { k.type("ONE TWO"); enter(k); }, "ONE", "ONE TWO"},
        EntryCase{"tab ends the word",
                  [](auto& k) { k.type("ONE"); k.press(key::kTab); k.type("TWO"); enter(k); }, "ONE", "ONE TWO"},
        EntryCase{"cut to 16 characters",
                  [](auto& k) { k.type("ABCDEFGHIJKLMNOPQRST"); enter(k); }, "ABCDEFGHIJKLMNOP",
                  "ABCDEFGHIJKLMNOPQRST"}),
    [](const auto& info) {
      std::string name;
      for (const char* p = info.param.what; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return name;
    });

TEST(NameEntryLine, RoomIsNeverExceeded) {
  Rig rig;
  rig.pf.gotoxy(42, 18);
  rig.keys.type(std::string(40, 'Z'));
  rig.keys.press(key::kEnter);
  std::string word;
  rig.run([&] { word = read_word(rig.pf, 16, 33); });
  EXPECT_EQ(word, std::string(16, 'Z'));
  EXPECT_EQ(rig.text(42, 18, 34), std::string(33, 'Z') + " ");
  EXPECT_EQ(rig.pf.wherex(), 75);
}

TEST(NameEntryLine, WaitsUntilAWordIsEntered) {
  Rig rig;
  rig.keys.type("  ");
  rig.keys.press(key::kEnter);
  rig.keys.press(key::kEnter);
  bool returned = false;
  rig.run([&] {
    read_word(rig.pf, 16, 33);
    returned = true;
  });
  EXPECT_FALSE(returned);
}

}  // namespace
}  // namespace qm::test
