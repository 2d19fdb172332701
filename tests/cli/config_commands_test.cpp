// SPDX-License-Identifier: GPL-2.0-or-later
// qmprog show and qmprog diff on configuration files that the station
// saved with F4, and on files that are not configurations.
#include "cli/config_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "image/fields.h"
#include "platform/posix_file_system.h"
#include "support/control_rig.h"
#include "support/link_rig.h"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

PosixFileSystem disk;  // the commands read real files

// A station in a scratch folder that is the current directory.
struct FolderRig : PagerRig {
  FolderRig() : old_cwd(fs::current_path()) { fs::current_path(dir.path); }
  ~FolderRig() { fs::current_path(old_cwd); }
  fs::path old_cwd;

  // F4 through the main loop, as the agent saves.
  void save_with_f4(const std::string& name) {
    keys.press(key::kF4);
    keys.type(name + "\r");
    keys.press(key::kEnter);  // the save's result
    run_passes(*this);
    ASSERT_EQ(fs::file_size(name), 128u);
  }

  // Every option away from the default image, and capcodes of every kind.
  void every_option_changed() {
    Bytes img = st.image();
    set_capcode(img, 1, 8);
    toggle_capcode_enable(img, 1);
    write_display_slot(img, 1, 1, 0x00);
    write_display_slot(img, 1, 2, 0x11);
    write_display_slot(img, 1, 3, 0xCC);
    write_type_slot(img, 1, 1, 0xFF);
    write_type_slot(img, 1, 3, 0xFF);
    set_capcode(img, 4, 2097151);
    write_display_slot(img, 4, 1, 0x11);
    write_type_slot(img, 4, 1, 0x00);
    toggle_capcode_enable(img, 6);
    set(img, field::out_of_service_on, 0);
    set(img, field::signal_rate, 3);
    set(img, field::mail_alert, 0);
    set(img, field::power_up_logo, 11);
    set(img, field::manual_write_off, 1);
    set(img, field::seq_lockout_time, 0);
    set(img, field::signal_polarity, 1);
    set(img, field::reminder_alert, 3);
    set_pager_password(img, 0x0815);
    set(img, field::date_format, 1);
    set(img, field::agent_code, 0x07);
    set(img, field::char_table, kTraditional);
    set(img, field::trad_ideograph, 1);
  }
};

void put_file(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream(name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

const std::string kDefaultShown =
    "Capcode #1             - 30018 ON AAAA PPPP\n"
    "Capcode #2             - 900000 ON AAAA MMMM\n"
    "Capcode #3             - 1900000 ON AAAA MMMM\n"
    "Capcode #4             - 1030018 ON AAAA MMMM\n"
    "Capcode #5             - 1234567 OFF AAAA MMMM\n"
    "Capcode #6             - 1234567 OFF AAAA MMMM\n"
    "Out Of Service Area    - 10 MIN.\n"
    "Pocsag Signal Rate     - 1200\n"
    "Mail Alert             - ENABLE\n"
    "Power Up Logo          - ZENTRA\n"
    "Pager Manual Write     - ON\n"
    "Sequential Lockout     - 240 seconds\n"
    "Pocsag Signal Polarity - NORMAL\n"
    "Reminder Alert         - 2 MIN.\n"
    "Pass Word1             - 5A4719\n"
    "Date Display Format    - DD-MM-YY\n"
    "Agent Code             - 5A\n"
    "Character Table        - 3 (no name)\n";

const std::string kChangedShown =
    "Capcode #1             - 8 OFF NPIA MPMP\n"
    "Capcode #2             - 900000 ON AAAA MMMM\n"
    "Capcode #3             - 1900000 ON AAAA MMMM\n"
    "Capcode #4             - 2097151 ON PPPP PPPP\n"
    "Capcode #5             - 1234567 OFF AAAA MMMM\n"
    "Capcode #6             - 1234567 ON AAAA MMMM\n"
    "Out Of Service Area    - DISABLE\n"
    "Pocsag Signal Rate     - 2400\n"
    "Mail Alert             - DISABLE\n"
    "Power Up Logo          - CORVINTHA [CHINESE]\n"
    "Pager Manual Write     - OFF\n"
    "Sequential Lockout     - 30 seconds\n"
    "Pocsag Signal Polarity - INVERTED\n"
    "Reminder Alert         - 1 HOUR\n"
    "Pass Word1             - 070815\n"
    "Date Display Format    - MM-DD-YY\n"
    "Agent Code             - 07\n"
    "Character Table        - TRADITIONAL\n";

TEST(ShowCommand, PrintsAFileSavedByF4AsTheMainScreenShowsIt) {
  FolderRig rig;
  rig.save_with_f4("default");
  rig.every_option_changed();
  rig.save_with_f4("changed");

  CommandResult one = config_command(disk, {"show", "default"});
  EXPECT_EQ(one.out, kDefaultShown);
  EXPECT_EQ(one.err, "");
  EXPECT_EQ(one.status, 0);

  CommandResult two = config_command(disk, {"show", "default", "changed"});
  EXPECT_EQ(two.out, "==> default <==\n" + kDefaultShown + "\n==> changed <==\n" + kChangedShown);
  EXPECT_EQ(two.status, 0);
}

TEST(ShowCommand, JsonHoldsTheSameFields) {
  FolderRig rig;
  rig.every_option_changed();
  rig.save_with_f4("changed");
  CommandResult r = config_command(disk, {"show", "--json", "changed"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "[\n"
            "  {\n"
            "    \"file\": \"changed\",\n"
            "    \"capcode1\": {\"capcode\": 8, \"enable\": \"OFF\", \"display\": \"NPIA\", \"type\": \"MPMP\"},\n"
            "    \"capcode2\": {\"capcode\": 900000, \"enable\": \"ON\", \"display\": \"AAAA\", \"type\": \"MMMM\"},\n"
            "    \"capcode3\": {\"capcode\": 1900000, \"enable\": \"ON\", \"display\": \"AAAA\", \"type\": \"MMMM\"},\n"
            "    \"capcode4\": {\"capcode\": 2097151, \"enable\": \"ON\", \"display\": \"PPPP\", \"type\": \"PPPP\"},\n"
            "    \"capcode5\": {\"capcode\": 1234567, \"enable\": \"OFF\", \"display\": \"AAAA\", \"type\": \"MMMM\"},\n"
            "    \"capcode6\": {\"capcode\": 1234567, \"enable\": \"ON\", \"display\": \"AAAA\", \"type\": \"MMMM\"},\n"
            "    \"out_of_service_area\": \"DISABLE\",\n"
            "    \"pocsag_signal_rate\": \"2400\",\n"
            "    \"mail_alert\": \"DISABLE\",\n"
            "    \"power_up_logo\": \"CORVINTHA [CHINESE]\",\n"
            "    \"pager_manual_write\": \"OFF\",\n"
            "    \"sequential_lockout\": \"30 seconds\",\n"
            "    \"pocsag_signal_polarity\": \"INVERTED\",\n"
            "    \"reminder_alert\": \"1 HOUR\",\n"
            "    \"pass_word1\": \"070815\",\n"
            "    \"date_display_format\": \"MM-DD-YY\",\n"
            "    \"agent_code\": \"07\",\n"
            "    \"character_table\": \"TRADITIONAL\"\n"
            "  }\n"
            "]\n");

  put_file("odd \"name\"\n", std::vector<uint8_t>(128, 0));
  CommandResult odd = config_command(disk, {"show", "--json", "odd \"name\"\n", "changed"});
  EXPECT_EQ(odd.out.rfind("[\n  {\n    \"file\": \"odd \\\"name\\\"\\u000a\",\n", 0), 0u) << odd.out;
  EXPECT_NE(odd.out.find("  },\n  {\n    \"file\": \"changed\""), std::string::npos);
}

TEST(DiffCommand, PrintsOnlyTheFieldsThatDiffer) {
  FolderRig rig;
  rig.save_with_f4("a");
  rig.save_with_f4("same");
  set_capcode(rig.st.image(), 2, 900001);
  set(rig.st.image(), field::reminder_alert, 0);
  rig.save_with_f4("b");

  CommandResult r = config_command(disk, {"diff", "a", "b"});
  EXPECT_EQ(r.out,
            "--- a\n+++ b\n"
            "-Capcode #2             - 900000 ON AAAA MMMM\n"
            "+Capcode #2             - 900001 ON AAAA MMMM\n"
            "-Reminder Alert         - 2 MIN.\n"
            "+Reminder Alert         - DISABLE\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(config_command(disk, {"diff", "a", "same"}).out, "");

  rig.st.block = default_block();
  set(rig.st.image(), field::agent_code, kAgent);
  rig.every_option_changed();
  rig.save_with_f4("changed");
  CommandResult all = config_command(disk, {"diff", "a", "changed"});
  // Capcodes 2, 3 and 5 are alike; the other fifteen fields all differ, and
  // so does the traditional-ideograph bit, which no field shows.
  EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 2 + 2 * 15 + 1) << all.out;
  EXPECT_TRUE(all.out.ends_with("\nbytes not shown on the screen differ: 57\n")) << all.out;
  EXPECT_EQ(all.out.find("Capcode #2"), std::string::npos);
}

// Opaque bits, row_spare and the file tail differ: the files are not alike.
TEST(DiffCommand, ToldBytesTheScreenDoesNotShow) {
  FolderRig rig;
  rig.save_with_f4("a");
  rig.st.block[2] ^= 0x01;    // opaque
  rig.st.block[7] ^= 0x10;    // row_spare of row 0
  rig.st.block[64] ^= 0xFF;   // file tail
  rig.st.block[127] ^= 0x80;
  rig.save_with_f4("b");
  CommandResult r = config_command(disk, {"diff", "a", "b"});
  EXPECT_EQ(r.out, "--- a\n+++ b\nbytes not shown on the screen differ: 2, 7, 64, 127\n");
  EXPECT_EQ(r.status, 0);

  // A byte half shown: its shown bit is a field line, its opaque bit the
  // last line.
  set(rig.st.image(), field::signal_polarity, 1 - get(rig.st.image(), field::signal_polarity));
  rig.st.block[0] ^= 0x01;
  rig.save_with_f4("c");
  r = config_command(disk, {"diff", "b", "c"});
  EXPECT_EQ(r.out,
            "--- b\n+++ c\n"
            "-Pocsag Signal Polarity - NORMAL\n"
            "+Pocsag Signal Polarity - INVERTED\n"
            "bytes not shown on the screen differ: 0\n");
}

struct NotAConfiguration {
  const char* name;
  const char* reason;
  friend void PrintTo(const NotAConfiguration& c, std::ostream* os) { *os << c.name; }
};

class NotAConfigFile : public ::testing::TestWithParam<NotAConfiguration> {};

// One line on stderr and status 1, while the other files are shown.
TEST_P(NotAConfigFile, OneErrorAndStatusOne) {
  const NotAConfiguration& c = GetParam();
  FolderRig rig;
  rig.save_with_f4("good");
  std::string bad = c.name;
  std::vector<uint8_t> block(128, 0x00);
  if (bad == "short") put_file(bad, std::vector<uint8_t>(127, 0x00));
  if (bad == "empty") put_file(bad, {});
  if (bad == "long") put_file(bad, std::vector<uint8_t>(129, 0x00));
  if (bad == "first-byte-ff") {
    block[0] = 0xFF;
    put_file(bad, block);
  }
  if (bad == "folder") fs::create_directory(bad);
  if (bad == "fifo") {
    ASSERT_EQ(mkfifo(bad.c_str(), 0600), 0);  // must not hang
  }
  if (bad == "unreadable") {
    if (geteuid() == 0) {
      GTEST_SKIP() << "root reads every file";
    }
    put_file(bad, block);
    fs::permissions(bad, fs::perms::none);
  }

  CommandResult r = config_command(disk, {"show", "good", bad, "good"});
  EXPECT_EQ(r.err, "qmprog: " + bad + ": " + c.reason + "\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "==> good <==\n" + kDefaultShown + "\n==> good <==\n" + kDefaultShown);

  CommandResult d = config_command(disk, {"diff", bad, "good"});
  EXPECT_EQ(d.err, "qmprog: " + bad + ": " + c.reason + "\n");
  EXPECT_EQ(d.out, "");
  EXPECT_EQ(d.status, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotAConfigFile,
    ::testing::Values(
        NotAConfiguration{"missing", "No such file or directory"},
        NotAConfiguration{"short", "not a configuration file: 127 bytes, not 128"},
        NotAConfiguration{"empty", "not a configuration file: 0 bytes, not 128"},
        NotAConfiguration{"long", "not a configuration file: longer than 128 bytes"},
        NotAConfiguration{"first-byte-ff",
                          "not a configuration file: its first byte is 0xFF, which the station reads as not found"},
        NotAConfiguration{"folder", "not a regular file"}, NotAConfiguration{"fifo", "not a regular file"},
        NotAConfiguration{"unreadable", "Permission denied"}),
    [](const auto& info) {
      std::string n = info.param.name;
      std::replace(n.begin(), n.end(), '-', '_');
      return n;
    });

TEST(ConfigCommands, UsageErrorsGiveStatusTwo) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"show"}, {"show", "--json"}, {"show", "--bogus", "f"}, {"diff", "a"}, {"diff", "a", "b", "c"},
           {"diff", "--json", "a", "b"}}) {
    CommandResult r = config_command(disk, args);
    EXPECT_EQ(r.status, 2) << args.size();
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("usage: qmprog show"), std::string::npos);
  }
  FolderRig rig;
  rig.save_with_f4("-dash");
  EXPECT_EQ(config_command(disk, {"show", "--", "-dash"}).out, kDefaultShown);
}

}  // namespace
}  // namespace qm::test
