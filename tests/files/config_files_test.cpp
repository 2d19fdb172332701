// SPDX-License-Identifier: GPL-2.0-or-later
// Saving and loading configuration files, on real files in the rig's own
// folder, the station's working folder while a test runs.

#include "control/config_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "files/agent_file.h"
#include "platform/host/exit_guard.h"
#include "support/child_process.h"
#include "support/rig.h"
#include "support/temp_dir.h"
#include "support/test_files.h"

namespace qm::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The working folder of the test under way, for the cases' preparations.
fs::path here;
// The cases' make and prepare functions are built before any fixture exists, so they find the
// folder through this global when they run; outside a test it is empty and a name would resolve
// against the process's own working folder.
std::string at(const std::string& name) { return (here / name).string(); }

// Files by the names the station is given.
void put_file(const std::string& name, const Bytes& bytes) {
  // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
  // before the station looks at it. Opening it cuts an existing file to nothing first.
  std::ofstream(at(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                              static_cast<std::streamsize>(bytes.size()));
}
// A name that cannot be opened gives an empty result, the same as an empty file; where the
// difference matters, tests also check entries() or the file's status.
Bytes file(const std::string& name) {
  std::ifstream in(at(name), std::ios::binary);
  // These iterators read the raw buffer, so bytes that look like white space are kept.
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

class ConfigFiles : public ::testing::Test {
 protected:
  void SetUp() override { here = dir_; }
  void TearDown() override {
    // Deleting entries needs write permission on the folder itself, so its rights come back here,
    // before the fixture's members are destroyed.
    fs::permissions(dir_, fs::perms::owner_all);  // a test may have made it read-only
    here.clear();
  }

  // Names in the scratch directory, so a test sees stray temporaries.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    // Directory order is unspecified; sorting lets tests compare with a fixed list, which must
    // itself be written in sorted order.
    std::sort(names.begin(), names.end());
    return names;
  }
  // The part of the image that a configuration file holds. Bytes from 128 on belong to the image
  // only, and whole_block() is there to show that they did not change either.
  Bytes block() { return Bytes(rig.st.block.begin(), rig.st.block.begin() + 128); }
  Bytes whole_block() { return Bytes(rig.st.block.begin(), rig.st.block.end()); }

  // Types the name and ENTER, then the given further keys; runs op and
  // tells whether it returned.
  bool run(void (*op)(Station&), const std::string& name, int further_keys = 1) {
    // All keys are queued before op starts, since nothing can be typed while it runs. If op asks
    // for more than these, rig.run comes back without op having returned and the flag below stays
    // false.
    rig.keys.type(name);
    rig.keys.press(key::kEnter);
    // A save ends with a wait for any key, both after success and after failure, so one further
    // key lets it return. With 0 the operation stops at that wait, with its last screen still
    // there to be checked.
    for (int i = 0; i < further_keys; ++i) rig.keys.press(key::kSpace);
    bool returned = false;
    rig.run([&] {
      op(rig.st);
      returned = true;
    });
    return returned;
  }
  bool save(const std::string& name) { return run(wrfile, name); }
  // A load that succeeds returns without waiting for a key. One that finds no file does wait, so
  // here it would give false; tests of that path call run(refile, ...) with one key instead.
  bool load(const std::string& name) { return run(refile, name, 0); }

  void expect_not_found_screen() {
    // The row string counts from 0, so index 8 is column 9, the left edge used by the text checks
    // below.
    EXPECT_EQ(rig.row(18).substr(8, 62), std::string(62, ' '));
    // 15 blanks, 27 characters of message and 27 blanks make the 69 columns, 9 to 77: the message
    // row is wider than the 62 columns of the other rows.
    EXPECT_EQ(rig.text(9, 19, 69), std::string(15, ' ') + "File name cannot be found !" + std::string(27, ' '));
    EXPECT_TRUE(rig.attr_run(9, 19, 69, 0x0E));
    EXPECT_EQ(rig.text(24, 21, 31), "Press any  key  to continue ...");
    EXPECT_TRUE(rig.attr_run(9, 21, 62, 0x0E));
  }

  void expect_save_failure_screen(const std::string& reason) {
    // 19 blanks, 24 characters and 15 blanks make 58 columns, 9 to 66. The prompt before it
    // covered 62, up to column 70, which is why columns 67 to 70 still have the prompt's colour.
    EXPECT_EQ(rig.text(9, 18, 58), std::string(19, ' ') + "Write file is failure  !" + std::string(15, ' '));
    EXPECT_TRUE(rig.attr_run(9, 18, 58, 0x04));
    EXPECT_TRUE(rig.attr_run(67, 18, 4, 0x0E)) << "the headline is 58 wide; the prompt's end stays";
    // One column more than the reason is read and must be blank, so a longer message that merely
    // begins with the same words does not pass.
    EXPECT_EQ(rig.text(28, 19, static_cast<int>(reason.size()) + 1), reason + " ");
    EXPECT_TRUE(rig.attr_run(9, 19, 62, 0x04));
    EXPECT_EQ(rig.text(25, 20, 31), "Press any  key  to continue ...");
    EXPECT_TRUE(rig.attr_run(9, 20, 62, 0x04));
    EXPECT_EQ(rig.row(18).find("complete"), std::string::npos);
  }

  Rig rig;
  const fs::path& dir_ = rig.dir.path;
};

// Steps of 7 modulo 256 repeat only after 256 bytes, so within 128 bytes no value occurs twice and
// a shifted, swapped or missing byte shows. Seed 3 gives 3, 10, 17 and so on; seed 0 starts with
// 0x00, which matters to loads, as they refuse a first byte of 0xFF.
Bytes pattern_bytes(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

TEST_F(ConfigFiles, SavePromptAndEcho) {
  rig.keys.type("MYCFG");
  rig.run([&] { wrfile(rig.st); });  // stops in the name entry
  // The prompt takes 33 columns with its indent and the name 5, so the text ends at column 46 and
  // the cursor checked below stands at 9 + 38 = 47. The 24 blanks fill the row to 62.
  EXPECT_EQ(rig.text(9, 18, 62), "   Please enter write file name :MYCFG" + std::string(24, ' '));
  EXPECT_EQ(rig.text(9, 19, 62), "   " + std::string(46, '-') + std::string(13, ' '));
  EXPECT_EQ(rig.text(12, 20, 48), "You can't use special characters for file name .");
  EXPECT_EQ(rig.text(12, 21, 48), "You can use alphapt [A..Z] and numeric [0..9]  .");
  EXPECT_EQ(rig.text(12, 22, 42), "File will be saved in the USER directory .");
  for (int row = 18; row <= 22; ++row) {
    EXPECT_TRUE(rig.attr_run(9, row, 62, 0x0E)) << row;
    // Column 71 is the first one past the 62 columns from 9, so the prompt's colour must have
    // stopped before it.
    EXPECT_NE(rig.attr(71, row), 0x0E) << row;
  }
  EXPECT_EQ(rig.pf.wherex(), 47);
  EXPECT_EQ(rig.pf.wherey(), 18);
}

TEST_F(ConfigFiles, LoadPromptLeavesTheEndOfRow22) {
  // The last prompt row is 23 columns wide, 9 to 31. A marker in another colour at column 32, put
  // there before the load, shows that the prompt writes no further.
  rig.pf.gotoxy(32, 22);
  rig.pf.textattr(0x1F);
  rig.pf.cputs("KEEP");
  rig.run([&] { refile(rig.st); });
  EXPECT_EQ(rig.text(12, 18, 30), "Please enter read  file name :");
  EXPECT_EQ(rig.text(12, 19, 46), std::string(46, '-'));
  EXPECT_EQ(rig.text(12, 21, 54), "You can use alphanumberic [A..Z] and numeric [0..9]  .");
  EXPECT_EQ(rig.text(9, 22, 27), "   File will be saved .KEEP");
  EXPECT_TRUE(rig.attr_run(9, 22, 23, 0x0E));
  EXPECT_EQ(rig.attr(32, 22), 0x1F);
  // With no keys queued the load stops at an empty name entry: the prompt starts at column 12 and
  // is 30 long, so the cursor is at 42.
  EXPECT_EQ(rig.pf.wherex(), 42);
  EXPECT_EQ(rig.pf.wherey(), 18);
}

TEST_F(ConfigFiles, SaveAndLoadBackRestoresAll128Bytes) {
  Bytes saved = pattern_bytes(128, 3);  // row_spare and file_tail included
  std::copy(saved.begin(), saved.end(), rig.st.block.begin());
  ASSERT_TRUE(save("ROUND"));
  EXPECT_EQ(file("ROUND"), saved);

  // With the image wiped, only the load can bring the saved bytes back.
  std::fill_n(rig.st.block.begin(), 128, uint8_t{0x00});
  Bytes past_block(rig.st.block.begin() + 128, rig.st.block.end());
  ASSERT_TRUE(load("ROUND"));
  EXPECT_EQ(block(), saved);
  // The load leaves the bytes it read in old_16 as well as in the image.
  EXPECT_EQ(Bytes(rig.st.old_16.begin(), rig.st.old_16.begin() + 128), saved);
  EXPECT_EQ(Bytes(rig.st.block.begin() + 128, rig.st.block.end()), past_block);
  EXPECT_EQ(rig.st.flag1, Notice::file_loaded);
  EXPECT_EQ(rig.st.fname, "ROUND");
}

TEST_F(ConfigFiles, SaveReplacesAFileWithExactly128Bytes) {
  // Longer than a configuration, so a save that wrote over the start without cutting the file
  // would leave 172 old bytes behind it.
  put_file("OLD", Bytes(300, 0x55));
  ::chmod(at("OLD").c_str(), 0640);
  // A save only reads the image; the comparison further down covers the bytes past 128 too.
  Bytes before = whole_block();
  ASSERT_TRUE(save("OLD"));
  EXPECT_EQ(file("OLD"), block());
  EXPECT_EQ(fs::status(at("OLD")).permissions(), fs::perms(0640)) << "a replaced file keeps its mode";
  EXPECT_EQ(entries(), std::vector<std::string>{"OLD"}) << "no temporary file left behind";
  EXPECT_EQ(whole_block(), before);
  EXPECT_EQ(rig.st.flag1, Notice::none);
}

// The completion beep, then the message, a pause and a wait for a key.
TEST_F(ConfigFiles, SaveBeepsShowsCompletionPausesAndWaits) {
  EXPECT_FALSE(run(wrfile, "T", 0));  // keys run out at the final key wait
  // Each pair is a time in milliseconds and the tone set then, 0 being silence: the tone 350
  // sounds from 0 to 250.
  EXPECT_EQ(rig.tones(), (std::vector<std::pair<double, unsigned>>{{0, 350}, {250, 0}}));
  // 250 ms of beep and 1500 ms of pause; the wait for the key adds nothing to the rig's clock.
  EXPECT_DOUBLE_EQ(rig.now_ms(), 1750);
  EXPECT_EQ(rig.text(9, 18, 58), std::string(19, ' ') + "Write file complete  !" + std::string(17, ' '));
  EXPECT_TRUE(rig.attr_run(9, 18, 58, 0x0E));
  EXPECT_EQ(rig.text(9, 19, 62), std::string(62, ' '));
  EXPECT_EQ(rig.text(9, 20, 62), std::string(16, ' ') + "Press any  key  to continue ..." + std::string(15, ' '));
  for (int row = 19; row <= 22; ++row) EXPECT_TRUE(rig.attr_run(9, row, 62, 0x0E)) << row;

}

// F4 answers the first save's key wait. If only half of that key were taken, the rest would become
// the start of the next name and the second file would be ">U" instead of "U".
TEST_F(ConfigFiles, KeyWithoutACharacterEndsTheWaitWhole) {
  rig.keys.type("T");
  rig.keys.press(key::kEnter);
  rig.keys.press(key::kF4);  // its scan code would read as '>'
  rig.keys.type("U");
  rig.keys.press(key::kEnter);
  rig.keys.press(key::kSpace);
  int saves = 0;
  rig.run([&] {
    wrfile(rig.st);
    wrfile(rig.st);
    // Reached only when both saves have returned; if the keys ran out in either one, the count
    // would still be 0.
    saves = 2;
  });
  EXPECT_EQ(saves, 2);
  EXPECT_EQ(rig.st.fname, "U");
  EXPECT_EQ(entries(), (std::vector<std::string>{"T", "U"}));
}

TEST_F(ConfigFiles, LoadBeepsAtTheVeryEndOnBothPaths) {
  put_file("GOOD", Bytes(128, 0x11));
  EXPECT_TRUE(load("GOOD"));
  EXPECT_EQ(rig.tones(), (std::vector<std::pair<double, unsigned>>{{0, 350}, {250, 0}}));
  // Only the beep takes time here: a load has no 1500 ms pause after it, unlike a save.
  EXPECT_DOUBLE_EQ(rig.now_ms(), 250);
  EXPECT_EQ(rig.keys.pending(), 0u);

  EXPECT_FALSE(load("NONE"));  // waits for a key before it beeps
  // The two entries are those of the first load. The second is still waiting for its key and has
  // not sounded yet.
  EXPECT_EQ(rig.tones().size(), 2u);
  EXPECT_EQ(rig.pf.wherex(), 57);
  EXPECT_EQ(rig.pf.wherey(), 21);
  expect_not_found_screen();
}

TEST_F(ConfigFiles, NotFoundWaitsThenBeeps) {
  EXPECT_TRUE(run(refile, "NONE", 1));
  EXPECT_EQ(rig.tones(), (std::vector<std::pair<double, unsigned>>{{0, 350}, {250, 0}}));
  EXPECT_DOUBLE_EQ(rig.now_ms(), 250);
}

TEST_F(ConfigFiles, FirstByteFFIsRefusedAndTheImageKept) {
  Bytes content = pattern_bytes(128, 0);
  content[0] = 0xFF;
  put_file("FFCFG", content);
  // Cleared beforehand, so the check at the end shows that a refused load raises no notice.
  rig.st.flag1 = Notice::none;
  Bytes before = whole_block();
  EXPECT_TRUE(run(refile, "FFCFG", 1));
  expect_not_found_screen();
  EXPECT_EQ(whole_block(), before);
  EXPECT_EQ(rig.st.flag1, Notice::none);
  // The file is read into old_16 before its first byte is judged, so the refused content is found
  // there while the image stays as it was.
  EXPECT_EQ(Bytes(rig.st.old_16.begin(), rig.st.old_16.begin() + 128), content);
}

// One way for "X" not to be a loadable file. The function is kept and called inside the test, once
// SetUp has set the folder; what also becomes part of the test's name, so it may hold only
// letters, digits and underscores.
struct NotFoundCase {
  const char* what;
  std::function<void()> make;  // prepares "X" in the scratch directory
  // GoogleTest finds this by argument lookup and prints the case's name in messages instead of the
  // object's raw bytes.
  friend void PrintTo(const NotFoundCase& c, std::ostream* os) { *os << c.what; }
};

class NotFound : public ConfigFiles, public ::testing::WithParamInterface<NotFoundCase> {};

// The working image is kept.
TEST_P(NotFound, FillsTheReadBackWithFF) {
  GetParam().make();
  Bytes before = whole_block();
  EXPECT_TRUE(run(refile, "X", 1));
  expect_not_found_screen();
  EXPECT_EQ(whole_block(), before);
  EXPECT_EQ(Bytes(rig.st.old_16.begin(), rig.st.old_16.begin() + 128), Bytes(128, 0xFF));
  // A fresh rig has 0 here, so a fill that ran one byte too far would show as 0xFF.
  EXPECT_EQ(rig.st.old_16[128], 0) << "bytes past 127 are not touched";
  EXPECT_EQ(rig.st.flag1, Notice::none);
}

// Opening a fifo for reading blocks until a writer comes, and here none does, so a load that
// simply opened it would hang. An empty file ends as not found because missing bytes count as
// 0xFF, and a first byte of 0xFF is refused.
INSTANTIATE_TEST_SUITE_P(Cases, NotFound,
                         ::testing::Values(NotFoundCase{"missing", [] {}},
                                           NotFoundCase{"empty", [] { std::ofstream(at("X")); }},
                                           NotFoundCase{"directory", [] { fs::create_directory(at("X")); }},
                                           NotFoundCase{"fifo", [] { ::mkfifo(at("X").c_str(), 0600); }}),
                         [](const auto& info) { return std::string(info.param.what); });

class FileLength : public ConfigFiles, public ::testing::WithParamInterface<size_t> {};

// With size 1 the image must become 0x00 followed by 127 bytes of 0xFF, and the load still
// succeeds since the first byte is not 0xFF. With size 200 the last 72 bytes are dropped.
TEST_P(FileLength, MissingBytesAreFFExtraIgnored) {
  size_t size = GetParam();
  Bytes content = pattern_bytes(size, 0);  // byte 0 is 0x00
  put_file("SHORT", content);
  ASSERT_TRUE(load("SHORT"));
  Bytes want(128, 0xFF);
  std::copy_n(content.begin(), std::min<size_t>(size, 128), want.begin());
  EXPECT_EQ(block(), want);
  EXPECT_EQ(rig.st.flag1, Notice::file_loaded);
}

// 127, 128 and 200 lie just below, at and above the length of a configuration.
INSTANTIATE_TEST_SUITE_P(Sizes, FileLength, ::testing::Values(1u, 10u, 127u, 128u, 200u),
                         [](const auto& info) { return std::to_string(info.param) + "Bytes"; });

TEST_F(ConfigFiles, LongNameIsCutTo16) {
  ASSERT_TRUE(save("ABCDEFGHIJKLMNOPQRS"));
  EXPECT_EQ(rig.st.fname, "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(entries(), std::vector<std::string>{"ABCDEFGHIJKLMNOP"});
  // The first 16 characters are those of the saved name and the rest differs, so the file is found
  // only if the load cuts its name in the same way.
  ASSERT_TRUE(load("ABCDEFGHIJKLMNOPXYZ"));
  EXPECT_EQ(rig.st.flag1, Notice::file_loaded);
}

TEST_F(ConfigFiles, NameIsTakenRelativeToTheCurrentDirectory) {
  fs::create_directory(at("SUB"));
  ASSERT_TRUE(save("SUB/CFG"));
  EXPECT_EQ(file("SUB/CFG"), block());

  // A parent folder and an absolute path are honoured as typed.
  rig.st.block[64] ^= 0xFF;
  // The byte flipped just above makes this save differ from the one before, so the check cannot
  // pass on old content.
  ASSERT_TRUE(save("SUB/../UP"));
  EXPECT_EQ(file("UP"), block());
  rig.st.block[64] ^= 0xFF;
  // The image was flipped again after the save, so it equals the file only if the load really read
  // it back.
  ASSERT_TRUE(load("SUB/../UP"));
  EXPECT_EQ(file("UP"), block());
  // A short folder of its own, so that the whole path fits the 16 characters.
  char folder[] = "/tmp/qmXXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  // The folder's path has 13 characters, and "/X" makes 15, within the 16 that a name entry keeps.
  std::string absolute = std::string(folder) + "/X";
  ASSERT_TRUE(save(absolute));
  rig.st.block[64] ^= 0xFF;
  ASSERT_TRUE(load(absolute));
  EXPECT_EQ(rig.row(19).find("cannot be found"), std::string::npos);
  std::ifstream in(absolute, std::ios::binary);
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), block());
  // This folder lies outside the rig's own, so the test has to remove it itself.
  fs::remove_all(folder);
}

TEST_F(ConfigFiles, SaveFailureBeepsPausesAndWaitsForAKey) {
  fs::create_directory(at("DIR"));
  EXPECT_FALSE(run(wrfile, "DIR", 0));
  // Failure sounds two beeps of 1000, from 0 to 200 ms and from 500 to 700 ms, where success has a
  // single lower one. The same 1500 ms pause follows.
  EXPECT_EQ(rig.tones(), (std::vector<std::pair<double, unsigned>>{{0, 1000}, {200, 0}, {500, 1000}, {700, 0}}));
  EXPECT_DOUBLE_EQ(rig.now_ms(), 700 + 1500);
}

TEST_F(ConfigFiles, SaveIntoAMissingDirectoryFails) {
  EXPECT_FALSE(run(wrfile, "NODIR/CFG", 0));
  // No further key was given, so the failure screen is still up. The reason is the system's own
  // text for the error.
  expect_save_failure_screen("No such file or directory");
  EXPECT_TRUE(entries().empty());
}

TEST_F(ConfigFiles, SaveThroughALinkWritesTheFileItNames) {
  put_file("REAL", Bytes(128, 0x77));
  // The target is relative to the folder that holds the link. Renaming a new file over the typed
  // name would turn LINK into a plain file and leave REAL with its old bytes; the checks below
  // exclude both.
  fs::create_symlink("REAL", at("LINK"));
  EXPECT_TRUE(save("LINK"));
  EXPECT_TRUE(fs::is_symlink(at("LINK")));
  EXPECT_EQ(file("REAL"), block());
  EXPECT_EQ(entries(), (std::vector<std::string>{"LINK", "REAL"}));
}

// What a save does to every kind of name, on real files. A refused save
// leaves every file in the folder as it was, and none is added.
enum class SavedBy { this_process, child_without_file_room, child_as_plain_user };

// One name typed at the save prompt, with the folder prepared for it and the result expected. When
// check is set it takes the place of the comparison of the other files, for cases where a second
// name rightly changes or appears.
struct SaveCase {
  const char* what;
  std::string name;  // as typed
  std::function<void()> prepare;
  std::string failure;  // the reason shown, "" when the save succeeds
  SavedBy by = SavedBy::this_process;
  std::function<void(const Bytes& saved)> check = nullptr;  // further checks after a success
  friend void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.what; }
};

constexpr uid_t kPlainUser = 65534;  // nobody

void put_agent_file() { put_file(std::string(agent_file::kName), Bytes(128, 0xA5)); }
void put_sim_file() { put_file("pager.sim", Bytes(48, 0x5A)); }

// Follows links. Two names with the same inode are one file, and an unchanged inode after a save
// means that the file was written in place, not replaced. 0 stands for a name that could not be
// looked up.
ino_t inode_of(const std::string& name) {
  struct stat st {};
  return ::stat(at(name).c_str(), &st) == 0 ? st.st_ino : 0;
}

class SaveCases : public ConfigFiles, public ::testing::WithParamInterface<SaveCase> {
 protected:
  // The files a station on a simulated pager with a log and a trace keeps.
  void SetUp() override {
    ConfigFiles::SetUp();
    // Each name comes with the reason shown when a save is aimed at it. Two are relative and one
    // is a full path, while the cases type them in other spellings or reach them by links, so the
    // refusal must go by the file meant and not by the text typed.
    rig.st.reserved_files = {{"pager.sim", "this is the simulated pager's file"},
                         {"log.csv", "this is the programming log"},
                         {(dir_ / "bus.trace").string(), "this is the bus trace"}};
  }

  // Every regular file in the folder with its bytes, and the other names.
  std::map<std::string, Bytes> folder() const {
    std::map<std::string, Bytes> all;
    for (const auto& e : fs::directory_iterator(dir_)) {
      std::string n = e.path().filename().string();
      // The entry's own status is asked, so a link counts as a link and is not followed. Anything
      // but a regular file gets a fixed marker, as reading a fifo would block. Contents of
      // subfolders and the targets of links are not compared.
      all[n] = fs::is_regular_file(e.symlink_status()) ? file(n) : Bytes{0xEE};
    }
    return all;
  }

  struct Outcome {
    std::string headline;  // row 18 of the result
    std::string reason;    // row 19 from column 28
    bool returned = false;
  };

  Outcome save_here(const std::string& name) {
    Outcome o;
    o.returned = run(wrfile, name);
    o.headline = rig.text(9, 18, 58);
    o.reason = rig.text(28, 19, 40);
    return o;
  }

  // The save in a child process, for what the test program must not undergo.
  Outcome save_in_child(const std::string& name, SavedBy by) {
    // A lowered hard limit and a dropped root identity cannot be taken back, so they are confined
    // to a child. Its screen and state are lost with it, so the outcome comes back as three lines
    // of text.
    ChildResult r = in_child([&] {
      if (by == SavedBy::child_without_file_room) {
        ExitGuard::instance().install();  // as the station has it: a file-size limit is an error, not the end
        // Both the soft and the hard limit are 0, so any write that would make a file grow fails.
        // The system also sends a signal, which would end the process by default; hence the guard
        // installed first.
        struct rlimit none {0, 0};
        ::setrlimit(RLIMIT_FSIZE, &none);
      } else if (::geteuid() == 0 && (::setgid(kPlainUser) != 0 || ::setuid(kPlainUser) != 0)) {
        // The group is changed before the user, because without root the group could no longer be
        // set. If either fails, this text arrives as the headline and the comparison there shows
        // it. A test program that is not root is a plain user already.
        return std::string("cannot become a plain user");
      }
      Outcome o = save_here(name);
      return o.headline + "\n" + o.reason + "\n" + (o.returned ? "returned" : "stopped");
    });
    EXPECT_EQ(r.signal, 0) << "the station was ended by a signal";
    Outcome o;
    std::istringstream lines(r.said);
    std::string returned;
    // The lines are read in the order the child joined them: headline, reason, then whether the
    // save returned.
    std::getline(lines, o.headline);
    std::getline(lines, o.reason);
    std::getline(lines, returned);
    o.returned = returned == "returned";
    return o;
  }
};

// The save succeeds or is refused, and leaves everything else as it was.
TEST_P(SaveCases, TouchNothingElse) {
  const SaveCase& c = GetParam();
  c.prepare();
  // Taken after the preparation, so the files a case sets up count as the state to be kept.
  auto before = folder();
  Outcome o = c.by == SavedBy::this_process ? save_here(c.name) : save_in_child(c.name, c.by);
  EXPECT_TRUE(o.returned) << "the station goes on after the save";
  if (!c.failure.empty()) {
    EXPECT_EQ(o.headline, std::string(19, ' ') + "Write file is failure  !" + std::string(15, ' '));
    EXPECT_EQ(o.reason.substr(0, c.failure.size() + 1), c.failure + " ");
    EXPECT_EQ(folder(), before) << "every file as it was, none added";
    return;
  }
  EXPECT_EQ(o.headline, std::string(19, ' ') + "Write file complete  !" + std::string(17, ' '));
  // Also right for a save done in a child: it started with this same image, and a save does not
  // alter it.
  Bytes saved = block();
  EXPECT_EQ(file(c.name), saved);
  auto after = folder();
  // The saved name is expected to change, or to be new, so it is left out on both sides; erasing a
  // name that is not there does nothing.
  after.erase(c.name);
  before.erase(c.name);
  if (c.check) {
    c.check(saved);
  } else {
    EXPECT_EQ(after, before) << "no temporary file left, nothing else touched";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, SaveCases,
    ::testing::Values(
        SaveCase{"agent_file", std::string(agent_file::kName), put_agent_file, "this is the agent file"},
        SaveCase{"agent_file_via_dot_dot", "S/../" + std::string(agent_file::kName),  // all 16 characters
                 [] {
                   put_agent_file();
                   // S has to exist, since the system walks through it before going up again;
                   // without it the path would lead nowhere.
                   fs::create_directory(at("S"));
                 },
                 "this is the agent file"},
        SaveCase{"agent_file_mixed_case", "Qm300p2.dat", put_agent_file, "this is the agent file"},
        SaveCase{"agent_file_hard_linked", "AGENT",
                 [] {
                   put_agent_file();
                   // A hard link shares nothing with the original name, so only comparing the
                   // files themselves can tell that AGENT is the agent file.
                   fs::create_hard_link(at(std::string(agent_file::kName)), at("AGENT"));
                 },
                 "this is the agent file"},
        SaveCase{"sim_file", "pager.sim", put_sim_file, "this is the simulated pager's file"},
        SaveCase{"sim_file_not_made_yet", "pager.sim", [] {}, "this is the simulated pager's file"},
        SaveCase{"sim_file_other_case", "PAGER.SIM", put_sim_file, "this is the simulated pager's file"},
        SaveCase{"sim_file_hard_linked", "P",
                 [] {
                   put_sim_file();
                   fs::create_hard_link(at("pager.sim"), at("P"));
                 },
                 "this is the simulated pager's file"},
        SaveCase{"sim_file_through_a_link", "L",
                 [] {
                   put_sim_file();
                   fs::create_symlink("pager.sim", at("L"));
                 },
                 "this is the simulated pager's file"},
        SaveCase{"sim_file_dangling_link", "real.sim",
                 [] { fs::create_symlink("real.sim", at("pager.sim")); }, "this is the simulated pager's file"},
        SaveCase{"log", "log.csv", [] { put_file("log.csv", Bytes{'t', '\n'}); }, "this is the programming log"},
        SaveCase{"log_via_dot_dot", "S/../log.csv",
                 [] {
                   put_file("log.csv", Bytes{'t', '\n'});
                   fs::create_directory(at("S"));
                 },
                 "this is the programming log"},
        SaveCase{"trace_kept_by_full_path", "bus.trace", [] { put_file("bus.trace", Bytes{'=', '\n'}); },
                 "this is the bus trace"},
        SaveCase{"fifo", "X", [] { ::mkfifo(at("X").c_str(), 0600); }, "not a regular file"},
        SaveCase{"directory", "X",
                 [] {
                   fs::create_directory(at("X"));
                   put_file("X/INSIDE", Bytes{1, 2, 3});
                 },
                 "not a regular file"},
        SaveCase{"file_size_limit", "X", [] { put_file("X", Bytes(128, 0x77)); }, "File too large",
                 SavedBy::child_without_file_room},
        SaveCase{"set_user_id_file", "X",
                 [] {
                   // The mode is set after the bytes are written, as writing to a file can clear
                   // its set-id bits. The save must then keep 0755 and drop those bits.
                   put_file("X", Bytes(128, 0x77));
                   ::chmod(at("X").c_str(), 06755);
                 },
                 "", SavedBy::this_process,
                 [](const Bytes&) { EXPECT_EQ(fs::status(at("X")).permissions(), fs::perms(0755)); }},
        SaveCase{"hard_link", "X",
                 [] {
                   put_file("X", Bytes(128, 0x77));
                   fs::create_hard_link(at("X"), at("Y"));
                 },
                 "", SavedBy::this_process,
                 [](const Bytes& saved) {
                   // Y gets the new bytes only when X is written in place. A new file renamed over
                   // X would leave Y with the old 0x77 bytes and a different inode.
                   EXPECT_EQ(file("Y"), saved);
                   EXPECT_EQ(inode_of("X"), inode_of("Y"));
                 }},
        // The file in it is writable.
        SaveCase{"read_only_folder", "X",
                 [] {
                   put_file("X", Bytes(128, 0x77));
                   // When the tests run as root the child gives that up, so the file must belong
                   // to the user it becomes or it could not write it. Root itself would not be
                   // stopped by the folder's 0555 mode, hence the child.
                   if (::geteuid() == 0) (void)!::chown(at("X").c_str(), kPlainUser, kPlainUser);
                   ::chmod(at(".").c_str(), 0555);
                 },
                 "", SavedBy::child_as_plain_user},
        SaveCase{"temporary_names_taken", "X",
                 [] {
                   put_file("X", Bytes(128, 0x77));
                   // Takes up the names a save in this process would try first: with process id
                   // 4242, ".X.tmp4242-0" to ".X.tmp4242-99". The save must still succeed, and as
                   // this case has no check of its own, the folder comparison shows that all 100
                   // files survive untouched.
                   for (int i = 0; i < 100; ++i)
                     put_file(".X.tmp" + std::to_string(::getpid()) + "-" + std::to_string(i), Bytes{1});
                 },
                 ""},
        SaveCase{"dangling_link", "L", [] { fs::create_symlink("NEW", at("L")); }, "",
                 SavedBy::this_process,
                 [](const Bytes& saved) {
                   EXPECT_TRUE(fs::is_symlink(at("L")));
                   EXPECT_EQ(file("NEW"), saved);
                 }},
        SaveCase{"new_name", "X", [] {}, "", SavedBy::this_process,
                 [](const Bytes&) {
                   // The mask can only be read by setting another, so it is put back at once. With
                   // a mask of 022 the new file must have 0666 & ~022 = 0644.
                   mode_t mask = ::umask(0);
                   ::umask(mask);
                   EXPECT_EQ(fs::status(at("X")).permissions(), fs::perms(0666 & ~mask));
                 }}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(ConfigFiles, InPlaceWritesKeepTheFileItself) {
  put_file("X", Bytes(200, 0x77));
  // The second name is what makes the save write in place, and it lets the result be read through
  // Y as well.
  fs::create_hard_link(at("X"), at("Y"));
  ino_t inode = inode_of("X");
  ASSERT_TRUE(save("X"));
  EXPECT_EQ(inode_of("X"), inode);
  EXPECT_EQ(file("Y"), block()) << "cut to the 128 bytes";
}

TEST_F(ConfigFiles, AnotherUsersFileKeepsItsOwner) {
  // Only root may change a file's owner, so for other users the situation cannot be set up.
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  put_file("X", Bytes(128, 0x77));
  ASSERT_EQ(::chown(at("X").c_str(), kPlainUser, kPlainUser), 0);
  ASSERT_TRUE(save("X"));
  struct stat st {};
  ASSERT_EQ(::stat(at("X").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, kPlainUser);
  EXPECT_EQ(st.st_gid, kPlainUser);
  EXPECT_EQ(file("X"), block());
}

// Root saving over another user's set-user-ID program: written in place, so
// it stays that user's file, and no longer a set-id one.
TEST_F(ConfigFiles, RootOverOthersSetIdFileWritesInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  put_file("X", Bytes(300, 0x77));
  ASSERT_EQ(::chown(at("X").c_str(), kPlainUser, kPlainUser), 0);
  // Set after chown, which can itself clear the set-id bits.
  ASSERT_EQ(::chmod(at("X").c_str(), 06755), 0);
  ino_t inode = inode_of("X");
  ASSERT_TRUE(save("X"));
  struct stat st {};
  ASSERT_EQ(::stat(at("X").c_str(), &st), 0);
  EXPECT_EQ(st.st_ino, inode) << "written in place";
  EXPECT_EQ(st.st_uid, kPlainUser);
  EXPECT_EQ(st.st_gid, kPlainUser);
  // The mask leaves out the file type, keeping the permission and set-id bits: 06755 must have
  // become 0755.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(file("X"), block());
  EXPECT_EQ(entries(), std::vector<std::string>{"X"});
}

// A signal in the middle of a save: the station ends by it, with the old
// file whole and no temporary file left.
TEST_F(ConfigFiles, ASignalDuringASaveLeavesNoTemporaryFile) {
  put_file("X", Bytes(128, 0x77));
  // The signal ends the process, so the save runs in a child and the folder is examined from here
  // afterwards.
  ChildResult r = in_child([&] {
    ExitGuard::instance().install();
    TestFiles files{dir_.string()};
    files.fail = [](std::string_view call) {
      // Raised at the write, when the temporary file has been made but has not yet taken the place
      // of X. The 0 returned below means that the call itself is not made to fail.
      if (call == "write_all") ::raise(SIGTERM);
      return 0;
    };
    rig.pf.fs = &files;
    save("X");
    // Reached only if the process outlived the signal, in which case the check of r.signal fails.
    return std::string("not ended");
  });
  EXPECT_EQ(r.signal, SIGTERM);
  EXPECT_EQ(file("X"), Bytes(128, 0x77));
  EXPECT_EQ(entries(), std::vector<std::string>{"X"});
}

// The disk refusing where this machine would not.
struct DiskFault {
  // One file call made to fail with a given error, and the system's text for it that the operator
  // must see.
  const char* what;
  const char* call;  // the call that fails
  int error;
  std::string reason;
  bool linked = false;  // a hard-linked file, written in place
  friend void PrintTo(const DiskFault& c, std::ostream* os) { *os << c.what; }
};

class RefusingDisk : public ConfigFiles, public ::testing::WithParamInterface<DiskFault> {};

// The save shows the reason.
TEST_P(RefusingDisk, KeepsTheOldFile) {
  const DiskFault& f = GetParam();
  put_file("KEEP", Bytes(128, 0x77));
  if (f.linked) fs::create_hard_link(at("KEEP"), at("LINK"));
  TestFiles files{dir_.string()};
  // A negative error number makes the named call fail; 0 lets the others through to the real
  // folder.
  files.fail = [&](std::string_view call) { return call == f.call ? -f.error : 0; };
  rig.pf.fs = &files;
  // Without a key after ENTER the save stops at its final wait, so the failure screen is still
  // there to be checked.
  rig.keys.type("KEEP");
  rig.keys.press(key::kEnter);
  rig.run([&] { wrfile(rig.st); });
  expect_save_failure_screen(f.reason);
  EXPECT_EQ(file("KEEP"), Bytes(128, 0x77));
  EXPECT_EQ(entries(), f.linked ? (std::vector<std::string>{"KEEP", "LINK"}) : std::vector<std::string>{"KEEP"});
}

// The first five cases stop a save through a temporary file at one step each, from the permission
// check to the rename; the old file must keep its bytes and the temporary must be gone. The last
// fails the write on a file with two names, which is written in place.
INSTANTIATE_TEST_SUITE_P(
    Faults, RefusingDisk,
    ::testing::Values(DiskFault{"read_only_file", "may_write", EACCES, "Permission denied"},
                      DiskFault{"no_temporary_room", "create_temp", ENOSPC, "No space left on device"},
                      DiskFault{"disk_full", "write_all", ENOSPC, "No space left on device"},
                      DiskFault{"sync_fails", "sync", EIO, "Input/output error"},
                      DiskFault{"rename_fails", "rename", EROFS, "Read-only file system"},
                      DiskFault{"in_place_disk_full", "write_all", ENOSPC, "No space left on device", true}),
    [](const auto& info) { return std::string(info.param.what); });

// A folder that refuses a temporary file gets the bytes in place.
TEST_F(ConfigFiles, WithoutATemporaryFileTheSaveIsInPlace) {
  put_file("X", Bytes(128, 0x77));
  ino_t inode = inode_of("X");
  TestFiles files{dir_.string()};
  // A refusal for lack of permission only changes the way of saving, whereas a full disk at the
  // same call, the no_temporary_room case above, ends the save with a failure.
  files.fail = [](std::string_view call) { return call == "create_temp" ? -EACCES : 0; };
  rig.pf.fs = &files;
  ASSERT_TRUE(save("X"));
  EXPECT_EQ(file("X"), block());
  // The same inode shows that the bytes went into the existing file and that nothing was renamed
  // over it.
  EXPECT_EQ(inode_of("X"), inode);
}

}  // namespace
}  // namespace qm::test
