// SPDX-License-Identifier: GPL-2.0-or-later
// The agent login, from the first screen to the main loop or exit 1.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "control/login.h"
#include "control/main_loop.h"
#include "image/fields.h"
#include "support/agent_dir.h"
#include "support/rig.h"

namespace qm {
namespace {

using test::AgentDir;
using test::Rig;

// Runs login() and run_station() on a Rig whose keys are scripted beforehand, then checks the 80
// by 25 screen, the station's state and the exit status. A status of -1 stands for a run that
// reached no exit, such as one stopped at a key wait with the script used up; a refused login
// exits with 1. Expected rows are written out in full through padded(), so stray characters at the
// end of a row are caught too. Its text must not be longer than 80 characters, as the unsigned
// difference would wrap.
std::string padded(std::string text) { return text + std::string(80 - text.size(), ' '); }

struct Login : ::testing::Test {
  Rig rig;
  int log_in(const AgentDir& dir) {
    return rig.run([&] { login(rig.st, dir.path()); });
  }
  // A colour left behind would not show on blank cells, so the attributes are compared as well as
  // the text, and the attribute for further output too.
  bool screen_cleared_in_startup_attr() const {
    for (int y = 1; y <= 25; ++y)
      if (rig.row(y) != std::string(80, ' ') || !rig.attr_run(1, y, 80, 0x07)) return false;
    return rig.console.attr() == 0x07;
  }
};

TEST_F(Login, ScreenAndMaskedEntry) {
  // The three codes lie at bytes 100 to 102 of the agent file, and the password is their six hex
  // digits in that order.
  AgentDir dir(test::agent_file(0x5A, 0x12, 0xC3));
  rig.keys.type("5a1");
  EXPECT_EQ(log_in(dir), -1);
  EXPECT_EQ(rig.row(1), padded("             " " QM-360 & QM-350 PAGER PROGRAMMER(AGENT) VER1.3B "));
  EXPECT_EQ(rig.row(2), padded(std::string(12, ' ') + std::string(47, '=')));
  EXPECT_EQ(rig.row(10), padded(std::string(12, ' ') + "PLEASE ENTER YOUR PASSWORD2:***"));
  EXPECT_TRUE(rig.attr_run(1, 1, 80, 0x07)) << "the start-up attribute";
  // 12 spaces, 28 characters of prompt and 3 stars fill columns 1 to 43, so the cursor waits in
  // column 44.
  EXPECT_EQ(rig.console.wherex(), 44);
}

TEST_F(Login, RightFirstTry) {
  AgentDir dir(test::agent_file(0x5A, 0x12, 0xC3));
  // Small and capital hex digits count alike.
  rig.keys.type("5a12C3");
  EXPECT_EQ(log_in(dir), -1);
  EXPECT_EQ(rig.row(10), padded(std::string(12, ' ') + "PLEASE ENTER YOUR PASSWORD2:******"));
  EXPECT_EQ(rig.row(11), std::string(80, ' ')) << "no second try";
  EXPECT_EQ(rig.st.old_13[100], 0x5A);
  EXPECT_EQ(rig.st.old_13[0], 0x00);
  // The agent file's filler is the index times 7, cut to a byte: 889 becomes 0x79. Finding it at
  // the last index shows that the whole file was loaded, not just the password.
  EXPECT_EQ(rig.st.old_13[127], static_cast<uint8_t>(127 * 7));
}

TEST_F(Login, WrongThenRight) {
  AgentDir dir(test::agent_file(0x5A, 0x12, 0xC3));
  // The first try misses by its last digit, C4 for C3. The second follows without a key between,
  // so the message for a wrong password must not wait for one.
  rig.keys.type("5A12C45A12C3");
  EXPECT_EQ(log_in(dir), -1);
  EXPECT_EQ(rig.keys.pending(), 0u);
  // The message is written over the first 20 characters of the prompt, which leaves the end of
  // PASSWORD2: and the six stars standing.
  EXPECT_EQ(rig.row(10), padded(std::string(12, ' ') + " IS WRONG PASSWORD .SSWORD2:******"));
  EXPECT_EQ(rig.row(11), padded(std::string(12, ' ') + "PLEASE AGAIN ENTER YOUR PASSWORD2:******"));
}

TEST_F(Login, WrongTwiceEndsWithStatusOne) {
  AgentDir dir(test::agent_file(0x5A, 0x12, 0xC3));
  // The second try has the right three bytes in the wrong order, so this also shows that their
  // order counts.
  rig.keys.type("000000C35A12");
  EXPECT_EQ(log_in(dir), 1);
  EXPECT_TRUE(screen_cleared_in_startup_attr());
}

TEST_F(Login, EnterEndsAFieldEarly) {
  AgentDir dir(test::agent_file(0x00, 0x05, 0x00));
  // Enter alone leaves a field at 00, and 5 with Enter makes 05, so the entry reads 00 05 00. A
  // star stands for a digit typed, not for a field, hence the single one.
  rig.keys.type("\r5\r\r");
  EXPECT_EQ(log_in(dir), -1);
  EXPECT_EQ(rig.row(10), padded(std::string(12, ' ') + "PLEASE ENTER YOUR PASSWORD2:*"));
}

// A file that ends before the password's last byte holds no password: it
// opens nothing, not even to FFFFFF.
TEST_F(Login, AFileTooShortForThePasswordIsRefused) {
  auto bytes = test::agent_file(0x5A, 0x12, 0xC3);
  // The password's last byte is at index 102, so 102 bytes is the longest file that is still too
  // short.
  for (size_t size : {0u, 100u, 102u}) {
    Rig fresh;
    AgentDir dir(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(size)));
    // With 102 bytes the first two codes are present and typed correctly; FF would fit if the
    // missing third were read as FF. The x answers the message.
    fresh.keys.type(size == 102 ? "5A12FFx" : "FFFFFFx");
    EXPECT_EQ(fresh.run([&] { login(fresh.st, dir.path()); }), 1) << size;
    EXPECT_EQ(fresh.keys.pending(), 0u) << "the key after the message ends it";
  }
  Rig shown;
  AgentDir dir(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100));
  // Without a key for the message the run stops there, and its text can still be read from the
  // screen.
  shown.keys.type("FFFFFF");
  EXPECT_EQ(shown.run([&] { login(shown.st, dir.path()); }), -1);
  EXPECT_EQ(shown.row(12), padded(std::string(12, ' ') + "QM300P2.DAT CANNOT BE READ: too short (100 bytes)"));
  EXPECT_EQ(shown.row(14), padded(std::string(12, ' ') + "Press any  key  to continue ..."));
  EXPECT_EQ(shown.row(11), std::string(80, ' ')) << "no second try";
}

TEST_F(Login, A103ByteFileHoldsThePasswordAndTheRestReadsAsFF) {
  auto bytes = test::agent_file(0x5A, 0x12, 0xC3);
  // 103 bytes is the shortest file that holds index 102. The 25 bytes after it, up to 127, must
  // read as FF.
  AgentDir dir(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 103));
  rig.keys.type("5A12C3");
  EXPECT_EQ(log_in(dir), -1);
  EXPECT_EQ(rig.row(11), std::string(80, ' '));
  EXPECT_EQ(rig.row(12), std::string(80, ' '));
  EXPECT_EQ(rig.st.old_13[102], 0xC3);
  for (size_t i = 103; i < 128; ++i) EXPECT_EQ(rig.st.old_13[i], 0xFF) << i;
}

TEST_F(Login, MissingAgentFileIsSaidAtOnce) {
  AgentDir dir;
  rig.keys.type("5A12C3");
  EXPECT_EQ(log_in(dir), -1) << "waits for a key";
  EXPECT_EQ(rig.row(12), padded(std::string(12, ' ') + "QM300P2.DAT CANNOT BE READ: No such file or directory"));
  EXPECT_EQ(rig.row(11), std::string(80, ' '));
}

TEST_F(Login, UnreadableAgentFileIsSaidAtOnce) {
  AgentDir dir;
  // A folder of that name exists but cannot be read as a file. Just the fixed start of the message
  // is compared, not the system's reason.
  std::filesystem::create_directory(dir.path() / agent_file::kName);
  rig.keys.type("FFFFFF");
  EXPECT_EQ(log_in(dir), -1);
  EXPECT_EQ(rig.text(13, 12, 28), "QM300P2.DAT CANNOT BE READ: ");
}

TEST_F(Login, APipeAsAgentFileNeitherHangsNorIsOpened) {
  AgentDir dir;
  // Opening a pipe for reading normally blocks until a writer comes, so a plain open would hang
  // the test here.
  ASSERT_EQ(mkfifo((dir.path() / agent_file::kName).c_str(), 0600), 0);
  rig.keys.type("FFFFFF");
  EXPECT_EQ(log_in(dir), -1);  // a pipe with no writer reads as an empty file
  EXPECT_EQ(rig.text(13, 12, 47), "QM300P2.DAT CANNOT BE READ: too short (0 bytes)");
  EXPECT_EQ(rig.row(11), std::string(80, ' ')) << "no second try";
}

TEST_F(Login, AfterTheAgentFileMessageTheKeyEndsWithStatusOne) {
  AgentDir dir;
  rig.keys.type("5A12C3x");
  rig.keys.type("5A12C3");  // never read: there is no second try
  EXPECT_EQ(log_in(dir), 1);
  EXPECT_EQ(rig.keys.pending(), 6u);
  EXPECT_TRUE(screen_cleared_in_startup_attr());
}

// A port that can be claimed, reports no fault and ignores what is written, which is enough for
// the station to find one in a slot.
struct NullPort : PrinterPort {
  std::string device() const override { return "null"; }
  std::optional<PortError> claim() override { return std::nullopt; }
  void release() override {}
  void write_data(uint8_t) override {}
  uint8_t read_status() override { return 0; }
  std::optional<PortError> fault() const override { return std::nullopt; }
};

TEST_F(Login, StationSetsAgentCodeAndPortsThenShowsTheMainScreen) {
  AgentDir dir(test::agent_file(0x07, 0x12, 0xC3));
  NullPort port;
  // The slot holds a plain pointer, so the port must outlive the run. The second slot stays empty
  // and must come out as null.
  rig.pf.lpt[0] = &port;
  rig.keys.type("0712C3");
  EXPECT_EQ(rig.run([&] { run_station(rig.st, dir.path()); }), -1);
  EXPECT_EQ(get(rig.st.image(), field::agent_code), 0x07u);
  EXPECT_EQ(rig.st.Lpt_addr[0], &port);
  EXPECT_EQ(rig.st.Lpt_addr[1], nullptr);
  EXPECT_EQ(rig.text(3, 11, 31), "Pass Word1             - 074719");
  EXPECT_EQ(rig.console.wherex(), 16) << "item 1's wait";
}

// A terminal that hangs up (in the login or later) ends the run as F10 does.
TEST_F(Login, AKeyboardThatIsGoneEndsTheRunAsF10Does) {
  AgentDir dir(test::agent_file(0x07, 0x12, 0xC3));
  NullPort port;
  // The first script hangs up in the middle of the password, the second after a correct login, in
  // the main loop.
  for (const char* typed : {"07", "0712C3"}) {
    Rig r;
    r.pf.lpt[0] = &port;
    r.keys.type(typed);
    r.keys.hang_up();
    EXPECT_EQ(r.run([&] { run_station(r.st, dir.path()); }), 1) << typed;
    EXPECT_EQ(r.console.attr(), 0x07) << "start-up attribute";
    for (int y = 1; y <= 25; ++y) EXPECT_TRUE(r.attr_run(1, y, 80, 0x07) && r.row(y) == std::string(80, ' ')) << y;
  }
}

}  // namespace
}  // namespace qm
