// SPDX-License-Identifier: GPL-2.0-or-later
// qmprog show and qmprog diff on configuration files that the station
// saved with F4, and on files that are not configurations.
#include "cli/config_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "image/fields.h"
#include "platform/host/posix_file_system.h"
#include "support/control_rig.h"
#include "support/json_value.h"
#include "support/link_rig.h"

namespace qm::test {
namespace {

namespace fs = std::filesystem;

// Drives show and diff through config_command and compares their output, error text and exit
// status with literal expectations. Most tests take files from a FolderRig: they change the
// station's image in memory, save it by simulated key presses, then pass the file's short name to
// the command together with rig.files. Files the station would not write are put on disk directly
// by put_file. The round-trip test goes the other way too, rebuilding an image from the JSON and
// comparing its fields with those of the bytes written. A save takes the image as it stands, so
// the order of changes and saves decides what each file holds.
PosixFileSystem disk;  // for the commands that read no file

// A station whose files, and the commands' relative names, are in its folder.
struct FolderRig : PagerRig {
  // The full path, for calls that go to the disk directly; the commands get the bare name and find
  // it through rig.files.
  std::string at(const std::string& name) const { return (dir.path / name).string(); }

  // F4 through the main loop, as the agent saves.
  void save_with_f4(const std::string& name) {
    // The whole key sequence is queued first and consumed by run_passes, so the file exists only
    // after that call. The carriage return ends the typed name.
    keys.press(key::kF4);
    keys.type(name + "\r");
    keys.press(key::kEnter);  // the save's result
    run_passes(*this);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(fs::file_size(at(name)), 128u);
  }

  // Every option away from the default image, and capcodes of every kind.
  void every_option_changed() {
    // A view of the station's own image, so the writes below change what the next F4 saves. The
    // two enable toggles flip whatever is there: the result matches kChangedShown only when the
    // start is the default image, and a second call would turn them back.
    Bytes img = st.image();
    set_capcode(img, 1, 8);
    toggle_capcode_enable(img, 1);
    // Slots 1 to 3 become N, P and I, and slot 4 keeps its default A, which gives NPIA. In the
    // JSON the third slot appears as code 13.
    write_display_slot(img, 1, 1, 0x00);
    write_display_slot(img, 1, 2, 0x11);
    write_display_slot(img, 1, 3, 0xCC);
    // Only slots 1 and 3 are written; 0xFF reads as M and the untouched slots stay P, giving MPMP.
    write_type_slot(img, 1, 1, 0xFF);
    write_type_slot(img, 1, 3, 0xFF);
    // 2097151 is 2^21 - 1, the largest value that fits in 21 bits.
    set_capcode(img, 4, 2097151);
    // Capcode 4 has a single display slot and a single type slot. The screen repeats each letter
    // four times, PPPP PPPP, while the JSON lists one entry.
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
    // The digits are read as hexadecimal nibbles, so 0x0815 prints as 0815. The Pass Word1 line
    // puts the agent code in front: 07 and 0815 give 070815.
    set_pager_password(img, 0x0815);
    set(img, field::date_format, 1);
    set(img, field::agent_code, 0x07);
    set(img, field::char_table, kTraditional);
    set(img, field::trad_ideograph, 1);
  }
};

// Writes the bytes as they are, without the station, so a test can choose any length and content.
// An existing file of that name is replaced.
void put_file(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream(name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Each label is padded so that its value starts at column 25, counted from 0; the round-trip test
// cuts the lines at that offset. The character table's code 3 has no name, so the number is shown
// instead.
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

// Capcodes 2, 3 and 5 read as in kDefaultShown, because every_option_changed leaves them alone.
// Lockout shows 30 seconds and not DISABLE, since only its time index was set to 0 and its on bit
// was left set.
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

  // A single file is printed without a heading, so the output is exactly the eighteen lines.
  CommandResult one = config_command(rig.files, {"show", "default"});
  EXPECT_EQ(one.out, kDefaultShown);
  EXPECT_EQ(one.err, "");
  EXPECT_EQ(one.status, 0);

  // With two files each gets a heading, and a blank line stands between them but not after the
  // last.
  CommandResult two = config_command(rig.files, {"show", "default", "changed"});
  EXPECT_EQ(two.out, "==> default <==\n" + kDefaultShown + "\n==> changed <==\n" + kChangedShown);
  EXPECT_EQ(two.status, 0);
}

TEST(ShowCommand, JsonGivesValuesWithTheScreensTextBeside) {
  FolderRig rig;
  rig.every_option_changed();
  rig.save_with_f4("changed");
  CommandResult r = config_command(rig.files, {"show", "--json", "changed"});
  EXPECT_EQ(r.status, 0);
  // The whole text is compared, so key order, spacing and commas count as well as values. A
  // switched-off out-of-service alarm still reports its stored 10 minutes, with DISABLE as its
  // text.
  EXPECT_EQ(r.out,
            "[\n"
            "  {\n"
            "    \"file\": \"changed\",\n"
            R"(    "capcode1": {"capcode": 8, "enable": false, "display": ["numeric", "prc-numeric", "ideographic", "alpha-numeric"], "display_codes": [0, 1, 13, 2], "type": ["mail-drop", "personal", "mail-drop", "personal"], "text": "8 OFF NPIA MPMP"},)" "\n"
            R"(    "capcode2": {"capcode": 900000, "enable": true, "display": ["alpha-numeric", "alpha-numeric", "alpha-numeric", "alpha-numeric"], "display_codes": [2, 2, 2, 2], "type": ["mail-drop", "mail-drop", "mail-drop", "mail-drop"], "text": "900000 ON AAAA MMMM"},)" "\n"
            R"(    "capcode3": {"capcode": 1900000, "enable": true, "display": ["alpha-numeric", "alpha-numeric", "alpha-numeric", "alpha-numeric"], "display_codes": [2, 2, 2, 2], "type": ["mail-drop", "mail-drop", "mail-drop", "mail-drop"], "text": "1900000 ON AAAA MMMM"},)" "\n"
            R"(    "capcode4": {"capcode": 2097151, "enable": true, "display": ["prc-numeric"], "display_codes": [1], "type": ["personal"], "text": "2097151 ON PPPP PPPP"},)" "\n"
            R"(    "capcode5": {"capcode": 1234567, "enable": false, "display": ["alpha-numeric"], "display_codes": [2], "type": ["mail-drop"], "text": "1234567 OFF AAAA MMMM"},)" "\n"
            R"(    "capcode6": {"capcode": 1234567, "enable": true, "display": ["alpha-numeric"], "display_codes": [2], "type": ["mail-drop"], "text": "1234567 ON AAAA MMMM"},)" "\n"
            R"(    "out_of_service_area": {"on": false, "minutes": 10, "text": "DISABLE"},)" "\n"
            R"(    "pocsag_signal_rate": {"bps": 2400, "text": "2400"},)" "\n"
            R"(    "mail_alert": {"on": false, "text": "DISABLE"},)" "\n"
            R"(    "power_up_logo": {"value": "corvintha", "code": 11, "text": "CORVINTHA [CHINESE]"},)" "\n"
            R"(    "pager_manual_write": {"on": false, "text": "OFF"},)" "\n"
            R"(    "sequential_lockout": {"on": true, "seconds": 30, "text": "30 seconds"},)" "\n"
            R"(    "pocsag_signal_polarity": {"value": "inverted", "text": "INVERTED"},)" "\n"
            R"(    "reminder_alert": {"on": true, "minutes": 60, "text": "1 HOUR"},)" "\n"
            R"(    "pass_word1": {"agent_code": "07", "pager_password": "0815", "text": "070815"},)" "\n"
            R"(    "date_display_format": {"value": "mm-dd-yy", "text": "MM-DD-YY"},)" "\n"
            R"(    "agent_code": {"value": "07", "text": "07"},)" "\n"
            R"(    "character_table": {"value": "traditional", "code": 13, "text": "TRADITIONAL"})" "\n"
            "  }\n"
            "]\n");

  put_file(rig.at("odd \"name\"\n"), std::vector<uint8_t>(128, 0));
  CommandResult odd = config_command(rig.files, {"show", "--json", "odd \"name\"\n", "changed"});
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(odd.out.rfind("[\n  {\n    \"file\": \"odd \\\"name\\\"\\u000a\",\n", 0), 0u) << odd.out;
  EXPECT_NE(odd.out.find("  },\n  {\n    \"file\": \"changed\""), std::string::npos);
}

// The image a script rebuilds from show --json: only what the JSON says,
// with this test's own knowledge of the codes.
std::vector<uint8_t> rebuilt_from(const JsonValue& o) {
  // Starts from zeros, so bits that the JSON does not carry stay 0. The result can therefore be
  // compared field by field, but not byte by byte, with the original.
  std::vector<uint8_t> block(kBlockBytes, 0);
  Bytes img(block.data(), kImageBytes);
  // The stored code is the value's position in its table: 1200 among {512, 1024, 1200, 2400} gives
  // 2. A value outside the table fails the test, and the lambda then returns the table's size.
  auto index_of = [](const auto& table, int64_t v) {
    auto at = std::find(table.begin(), table.end(), v);
    EXPECT_NE(at, table.end()) << v;
    return static_cast<unsigned>(at - table.begin());
  };
  // Passwords and agent codes are strings of hex digits, so "0815" becomes 0x0815, not decimal
  // 815.
  auto hex = [](const JsonValue& v) { return static_cast<unsigned>(std::stoul(v.string, nullptr, 16)); };
  for (int n = 1; n <= kCapcodes; ++n) {
    const JsonValue& c = o["capcode" + std::to_string(n)];
    set_capcode(img, n, static_cast<uint32_t>(c["capcode"].number));
    // The toggle serves as a setter here because the zeroed block starts with each capcode
    // disabled.
    if (c["enable"].boolean) toggle_capcode_enable(img, n);
    EXPECT_EQ(c["display"].array.size(), size_t(slot_count(n)));
    for (int s = 1; s <= slot_count(n); ++s) {
      // Slots count from 1 and JSON arrays from 0, hence s - 1. The raw code is what gets written
      // back; the display name alone would not do, since several codes share "ideographic".
      const JsonValue& code = c["display_codes"][size_t(s - 1)];
      set(img, display_slot(n, s), static_cast<unsigned>(code.number));
      // Codes 0, 1 and 2 have names of their own; 3 and above must read "ideographic", as code 13
      // does.
      const std::array<const char*, 3> named{"numeric", "prc-numeric", "alpha-numeric"};
      EXPECT_EQ(c["display"][size_t(s - 1)].string, code.number < 3 ? named[size_t(code.number)] : "ideographic");
      const std::string& type = c["type"][size_t(s - 1)].string;
      EXPECT_TRUE(type == "mail-drop" || type == "personal") << type;
      set(img, type_slot(n, s), type == "mail-drop");
    }
  }
  // The minutes are looked up even when the alarm is off, because the time is a separate field
  // that must survive too.
  const JsonValue& oos = o["out_of_service_area"];
  set(img, field::out_of_service_on, oos["on"].boolean);
  set(img, field::out_of_service_time, index_of(std::array<int64_t, 4>{1, 2, 5, 10}, oos["minutes"].number));
  set(img, field::signal_rate, index_of(std::array<int64_t, 4>{512, 1024, 1200, 2400}, o["pocsag_signal_rate"]["bps"].number));
  set(img, field::mail_alert, o["mail_alert"]["on"].boolean);
  set(img, field::power_up_logo, static_cast<unsigned>(o["power_up_logo"]["code"].number));
  set(img, field::manual_write_off, !o["pager_manual_write"]["on"].boolean);
  // As above, on and seconds are independent fields, and the seconds must be present in both
  // states.
  const JsonValue& lockout = o["sequential_lockout"];
  set(img, field::seq_lockout_on, lockout["on"].boolean);
  set(img, field::seq_lockout_time, index_of(std::array<int64_t, 4>{30, 60, 120, 240}, lockout["seconds"].number));
  set(img, field::signal_polarity, o["pocsag_signal_polarity"]["value"].string == "inverted");
  // On or off and the interval share one field here, so an alert that is off has no interval to
  // report and the key must be absent. The field then keeps its initial 0.
  const JsonValue& reminder = o["reminder_alert"];
  EXPECT_EQ(reminder.has("minutes"), reminder["on"].boolean);
  // The leading 0 in the table only holds the place of the off code, so that 2, 10 and 60 minutes
  // land on codes 1, 2 and 3.
  if (reminder["on"].boolean)
    set(img, field::reminder_alert, index_of(std::array<int64_t, 4>{0, 2, 10, 60}, reminder["minutes"].number));
  set(img, field::agent_code, hex(o["pass_word1"]["agent_code"]));
  // The agent code is reported twice, alone and as part of the password, and the two must agree.
  EXPECT_EQ(o["agent_code"]["value"].string, o["pass_word1"]["agent_code"].string);
  set_pager_password(img, static_cast<uint16_t>(hex(o["pass_word1"]["pager_password"])));
  set(img, field::date_format, o["date_display_format"]["value"].string == "mm-dd-yy");
  const JsonValue& table = o["character_table"];
  set(img, field::char_table, static_cast<unsigned>(table["code"].number));
  const std::map<int64_t, std::string> table_names{{2, "english"}, {12, "simplified"}, {13, "traditional"}};
  // A table code without a name must give a null value, and its number is then found only under
  // "code". Code 3 of the default image is such a case.
  auto name = table_names.find(table["code"].number);
  if (name == table_names.end())
    EXPECT_EQ(table["value"].kind, JsonValue::Kind::null);
  else
    EXPECT_EQ(table["value"].string, name->second);
  return block;
}

// Every field of every file comes back from the JSON's values alone, and the
// text beside each value is the line show prints for it.
TEST(ShowCommand, EveryFieldRoundTripsThroughTheJson) {
  TempDir dir;
  // The fixed seed gives the same files on each run, so a failing cfg number can be reproduced.
  std::mt19937 rng(20);
  std::vector<std::string> names;
  std::vector<std::vector<uint8_t>> blocks{std::vector<uint8_t>(128, 0), std::vector<uint8_t>(128, 0xFF)};
  // All ones would be refused as a configuration because of its first byte; 0x7F clears one bit to
  // get past that check.
  blocks[1][0] = 0x7F;
  const WorkingBlock defaults = default_block();
  // Only the first 128 bytes of the working block belong in a file.
  blocks.emplace_back(defaults.begin(), defaults.begin() + 128);
  // Three fixed blocks come first, so 197 random ones are added.
  while (blocks.size() < 200) {
    std::vector<uint8_t> b(128);
    for (auto& byte : b) byte = static_cast<uint8_t>(rng());
    // Clearing bit 0 means the byte can never be 0xFF. That bit is opaque, so no shown field loses
    // any of its random values.
    b[0] &= 0xFE;
    blocks.push_back(b);
  }
  // All the files go into one command, and the JSON array must follow argument order, since entry
  // i is later compared with blocks[i].
  std::vector<std::string> args{"show", "--json"};
  for (size_t i = 0; i < blocks.size(); ++i) {
    names.push_back((dir.path / ("cfg" + std::to_string(i))).string());
    put_file(names.back(), blocks[i]);
    args.push_back(names.back());
  }
  CommandResult r = config_command(disk, args);
  ASSERT_EQ(r.status, 0) << r.err;
  std::string why;
  auto doc = parse_json(r.out, why);
  ASSERT_TRUE(doc) << why;
  // Must stop here on a mismatch, because the loop below indexes the array by file number.
  ASSERT_EQ(doc->array.size(), blocks.size());

  // The fields the screen shows, and nothing else: opaque bits, row_spare,
  // the tail and the traditional-ideograph bit are no field of the JSON.
  auto fields = [](const std::vector<uint8_t>& block) {
    // Turns the fields into labelled strings, so that two blocks can be compared with one vector
    // comparison and a failure shows which field differs.
    std::vector<std::string> out;
    ConstBytes img(block.data(), kImageBytes);
    for (int n = 1; n <= kCapcodes; ++n) {
      out.push_back("capcode" + std::to_string(n) + " " + std::to_string(capcode(img, n)) + " " +
                    std::to_string(capcode_enable(img, n)));
      for (int s = 1; s <= slot_count(n); ++s)
        out.push_back(std::to_string(get(img, display_slot(n, s))) + "/" + std::to_string(get(img, type_slot(n, s))));
    }
    for (BitField f : {field::signal_polarity, field::signal_rate, field::char_table, field::mail_alert,
                       field::date_format, field::reminder_alert, field::seq_lockout_on, field::seq_lockout_time,
                       field::manual_write_off, field::out_of_service_on, field::out_of_service_time,
                       field::agent_code, field::power_up_logo, field::pager_password_hi, field::pager_password_lo})
      out.push_back(std::to_string(f.byte) + ":" + std::to_string(f.mask) + "=" + std::to_string(get(img, f)));
    return out;
  };
  for (size_t i = 0; i < blocks.size(); ++i) {
    const JsonValue& o = (*doc)[i];
    EXPECT_EQ(o["file"].string, names[i]);
    EXPECT_EQ(fields(rebuilt_from(o)), fields(blocks[i])) << names[i];

    std::string lines;
    // "file" is skipped because it has no text. The comparison below also needs the keys in the
    // order in which show prints its lines.
    for (const auto& [key, value] : o.object)
      if (key != "file") lines += value["text"].string + "\n";
    std::string shown = config_command(disk, {"show", names[i]}).out;
    std::string texts;
    // Drops the 25-character label from each line: "Mail Alert             - ENABLE" leaves
    // "ENABLE". The step to the next line relies on each line, the last included, ending in a
    // newline.
    for (size_t at = 0; at < shown.size(); at = shown.find('\n', at) + 1)
      texts += shown.substr(at + 25, shown.find('\n', at) - at - 25) + "\n";
    EXPECT_EQ(lines, texts) << names[i];
  }
}

TEST(DiffCommand, PrintsOnlyTheFieldsThatDiffer) {
  FolderRig rig;
  rig.save_with_f4("a");
  rig.save_with_f4("same");
  // The image is changed between saves, so "b" differs from "a" in just these two fields while
  // "same" stays equal to "a".
  set_capcode(rig.st.image(), 2, 900001);
  set(rig.st.image(), field::reminder_alert, 0);
  rig.save_with_f4("b");

  CommandResult r = config_command(rig.files, {"diff", "a", "b"});
  EXPECT_EQ(r.out,
            "--- a\n+++ b\n"
            "-Capcode #2             - 900000 ON AAAA MMMM\n"
            "+Capcode #2             - 900001 ON AAAA MMMM\n"
            "-Reminder Alert         - 2 MIN.\n"
            "+Reminder Alert         - DISABLE\n");
  EXPECT_EQ(r.status, 1);  // as diff(1) and cmp(1)
  // Files that are alike give no output at all, not even the two name lines.
  CommandResult same = config_command(rig.files, {"diff", "a", "same"});
  EXPECT_EQ(same.out, "");
  EXPECT_EQ(same.status, 0);

  // Back to the default block first: the earlier change to capcode 2 would otherwise show up as a
  // difference, and the toggles need their default starting state.
  rig.st.block = default_block();
  set(rig.st.image(), field::agent_code, kAgent);
  rig.every_option_changed();
  rig.save_with_f4("changed");
  CommandResult all = config_command(rig.files, {"diff", "a", "changed"});
  // Capcodes 2, 3 and 5 are alike; the other fifteen fields all differ, and
  // so does the traditional-ideograph bit, which no field shows.
  EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 2 + 2 * 15 + 1) << all.out;
  // Byte 57 holds the traditional-ideograph bit. The newline in front of the text makes sure that
  // it is a line of its own.
  EXPECT_TRUE(all.out.ends_with("\nbytes not shown on the screen differ: 57\n")) << all.out;
  EXPECT_EQ(all.out.find("Capcode #2"), std::string::npos);
}

// Opaque bits, row_spare and the file tail differ: the files are not alike.
TEST(DiffCommand, ToldBytesTheScreenDoesNotShow) {
  FolderRig rig;
  rig.save_with_f4("a");
  // XOR changes the byte whatever it held. Indexes into the block are also offsets in the saved
  // file, and diff reports them in ascending order.
  rig.st.block[2] ^= 0x01;    // opaque
  rig.st.block[7] ^= 0x10;    // row_spare of row 0
  rig.st.block[64] ^= 0xFF;   // file tail
  rig.st.block[127] ^= 0x80;
  rig.save_with_f4("b");
  CommandResult r = config_command(rig.files, {"diff", "a", "b"});
  EXPECT_EQ(r.out, "--- a\n+++ b\nbytes not shown on the screen differ: 2, 7, 64, 127\n");
  EXPECT_EQ(r.status, 1);

  // A byte half shown: its shown bit is a field line, its opaque bit the
  // last line.
  set(rig.st.image(), field::signal_polarity, 1 - get(rig.st.image(), field::signal_polarity));
  // The comparison is between "b" and "c", so the four bytes changed earlier are equal in both and
  // are not listed again.
  rig.st.block[0] ^= 0x01;
  rig.save_with_f4("c");
  r = config_command(rig.files, {"diff", "b", "c"});
  EXPECT_EQ(r.out,
            "--- b\n+++ c\n"
            "-Pocsag Signal Polarity - NORMAL\n"
            "+Pocsag Signal Polarity - INVERTED\n"
            "bytes not shown on the screen differ: 0\n");
}

// The name is both the file's name and the key that selects how the test creates it; the reason is
// the exact text expected after the name.
struct NotAConfiguration {
  const char* name;
  const char* reason;
  // Found by GoogleTest when it prints a parameter, so messages show the case's name rather than
  // the struct's bytes.
  friend void PrintTo(const NotAConfiguration& c, std::ostream* os) { *os << c.name; }
};

class NotAConfigFile : public ::testing::TestWithParam<NotAConfiguration> {};

// One line on stderr; show gives status 1 and still shows the others, diff
// status 2 (its 1 says the files differ).
TEST_P(NotAConfigFile, OneErrorLineAndTheCommandsStatus) {
  const NotAConfiguration& c = GetParam();
  FolderRig rig;
  rig.save_with_f4("good");
  // "missing" matches none of the branches below, so no file is created for it.
  std::string bad = c.name;
  std::vector<uint8_t> block(128, 0x00);
  if (bad == "short") put_file(rig.at(bad), std::vector<uint8_t>(127, 0x00));
  if (bad == "empty") put_file(rig.at(bad), {});
  if (bad == "long") put_file(rig.at(bad), std::vector<uint8_t>(129, 0x00));
  // The length is right here, which leaves the first byte as the only ground for refusal.
  if (bad == "first-byte-ff") {
    block[0] = 0xFF;
    put_file(rig.at(bad), block);
  }
  if (bad == "folder") fs::create_directory(rig.at(bad));
  // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so the
  // command has to tell the file type without waiting.
  if (bad == "fifo") {
    ASSERT_EQ(mkfifo(rig.at(bad).c_str(), 0600), 0);  // must not hang
  }
  if (bad == "unreadable") {
    // Permission bits do not stop root from reading, so the expected error could not occur.
    if (geteuid() == 0) {
      GTEST_SKIP() << "root reads every file";
    }
    put_file(rig.at(bad), block);
    fs::permissions(rig.at(bad), fs::perms::none);
  }

  // The bad file stands between two good ones to show that reading goes on after it. It gets no
  // heading, and only one blank line separates its neighbours.
  CommandResult r = config_command(rig.files, {"show", "good", bad, "good"});
  EXPECT_EQ(r.err, "qmprog: " + bad + ": " + c.reason + "\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "==> good <==\n" + kDefaultShown + "\n==> good <==\n" + kDefaultShown);

  // Diff needs both files, so the good one is not printed either.
  CommandResult d = config_command(rig.files, {"diff", bad, "good"});
  EXPECT_EQ(d.err, "qmprog: " + bad + ": " + c.reason + "\n");
  EXPECT_EQ(d.out, "");
  EXPECT_EQ(d.status, 2);
}

// A short file is reported with its exact size, but a long one only as longer than 128 bytes.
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
      // GoogleTest allows only letters, digits and underscores in these names, so "first-byte-ff"
      // becomes "first_byte_ff".
      std::string n = info.param.name;
      std::replace(n.begin(), n.end(), '-', '_');
      return n;
    });

// The names such as "f" and "a" need not exist: the arguments are wrong in number or option, and
// the answer must be the usage text. The diff cases expect the same text, beginning with show.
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
  // Without "--" a name with a leading dash would be in the place of an option; after it, the name
  // is taken as a file.
  rig.save_with_f4("-dash");
  EXPECT_EQ(config_command(rig.files, {"show", "--", "-dash"}).out, kDefaultShown);
}

}  // namespace
}  // namespace qm::test
