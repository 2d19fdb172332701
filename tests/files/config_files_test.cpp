// Saving and loading configuration files, on real files in a scratch
// directory that is the current directory while a test runs.

#include "files/config_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/rig.h"

namespace qm::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

class ConfigFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qmfiles-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    home_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(home_);
    fs::remove_all(dir_);
  }

  static void put_file(const std::string& name, const Bytes& bytes) {
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
  }
  static Bytes file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  // Names in the scratch directory, so a test sees stray temporaries.
  std::vector<std::string> entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  Bytes block() { return Bytes(rig.st.block.begin(), rig.st.block.begin() + 128); }
  Bytes whole_block() { return Bytes(rig.st.block.begin(), rig.st.block.end()); }

  // Types the name and ENTER, then the given further keys; runs op and
  // tells whether it returned.
  bool run(void (*op)(Station&), const std::string& name, int further_keys = 1) {
    rig.keys.type(name);
    rig.keys.press(key::kEnter);
    for (int i = 0; i < further_keys; ++i) rig.keys.press(key::kSpace);
    bool returned = false;
    rig.run([&] {
      op(rig.st);
      returned = true;
    });
    return returned;
  }
  bool save(const std::string& name) { return run(wrfile, name); }
  bool load(const std::string& name) { return run(refile, name, 0); }

  void expect_not_found_screen() {
    EXPECT_EQ(rig.row(18).substr(8, 62), std::string(62, ' '));
    EXPECT_EQ(rig.text(9, 19, 69), std::string(15, ' ') + "File name cannot be found !" + std::string(27, ' '));
    EXPECT_TRUE(rig.attr_run(9, 19, 69, 0x0E));
    EXPECT_EQ(rig.text(24, 21, 31), "Press any  key  to continue ...");
    EXPECT_TRUE(rig.attr_run(9, 21, 62, 0x0E));
  }

  void expect_save_failure_screen(const std::string& reason) {
    EXPECT_EQ(rig.text(9, 18, 58), std::string(19, ' ') + "Write file is failure  !" + std::string(15, ' '));
    EXPECT_TRUE(rig.attr_run(9, 18, 58, 0x04));
    EXPECT_TRUE(rig.attr_run(67, 18, 4, 0x0E)) << "the headline is 58 wide; the prompt's end stays";
    EXPECT_EQ(rig.text(28, 19, static_cast<int>(reason.size()) + 1), reason + " ");
    EXPECT_TRUE(rig.attr_run(9, 19, 62, 0x04));
    EXPECT_EQ(rig.text(25, 20, 31), "Press any  key  to continue ...");
    EXPECT_TRUE(rig.attr_run(9, 20, 62, 0x04));
    EXPECT_EQ(rig.row(18).find("complete"), std::string::npos);
  }

  fs::path dir_;
  fs::path home_;
  Rig rig;
};

Bytes pattern_bytes(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

TEST_F(ConfigFiles, SavePromptAndEcho) {
  rig.keys.type("MYCFG");
  rig.run([&] { wrfile(rig.st); });  // stops in the name entry
  EXPECT_EQ(rig.text(9, 18, 62), "   Please enter write file name :MYCFG" + std::string(24, ' '));
  EXPECT_EQ(rig.text(9, 19, 62), "   " + std::string(46, '-') + std::string(13, ' '));
  EXPECT_EQ(rig.text(12, 20, 48), "You can't use special characters for file name .");
  EXPECT_EQ(rig.text(12, 21, 48), "You can use alphapt [A..Z] and numeric [0..9]  .");
  EXPECT_EQ(rig.text(12, 22, 42), "File will be saved in the USER directory .");
  for (int row = 18; row <= 22; ++row) {
    EXPECT_TRUE(rig.attr_run(9, row, 62, 0x0E)) << row;
    EXPECT_NE(rig.attr(71, row), 0x0E) << row;
  }
  EXPECT_EQ(rig.pf.wherex(), 47);
  EXPECT_EQ(rig.pf.wherey(), 18);
}

TEST_F(ConfigFiles, LoadPromptLeavesTheEndOfRow22) {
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
  EXPECT_EQ(rig.pf.wherex(), 42);
  EXPECT_EQ(rig.pf.wherey(), 18);
}

TEST_F(ConfigFiles, SaveAndLoadBackRestoresAll128Bytes) {
  Bytes saved = pattern_bytes(128, 3);  // row_spare and file_tail included
  std::copy(saved.begin(), saved.end(), rig.st.block.begin());
  ASSERT_TRUE(save("ROUND"));
  EXPECT_EQ(file("ROUND"), saved);

  std::fill_n(rig.st.block.begin(), 128, uint8_t{0x00});
  Bytes past_block(rig.st.block.begin() + 128, rig.st.block.end());
  ASSERT_TRUE(load("ROUND"));
  EXPECT_EQ(block(), saved);
  EXPECT_EQ(Bytes(rig.st.old_16.begin(), rig.st.old_16.begin() + 128), saved);
  EXPECT_EQ(Bytes(rig.st.block.begin() + 128, rig.st.block.end()), past_block);
  EXPECT_EQ(rig.st.flag1, 2);
  EXPECT_EQ(rig.st.fname, "ROUND");
}

TEST_F(ConfigFiles, SaveReplacesAnExistingFileWithExactly128Bytes) {
  put_file("OLD", Bytes(300, 0x55));
  ::chmod("OLD", 0640);
  Bytes before = whole_block();
  ASSERT_TRUE(save("OLD"));
  EXPECT_EQ(file("OLD"), block());
  EXPECT_EQ(fs::status("OLD").permissions(), fs::perms(0640)) << "a replaced file keeps its mode";
  EXPECT_EQ(entries(), std::vector<std::string>{"OLD"}) << "no temporary file left behind";
  EXPECT_EQ(whole_block(), before);
  EXPECT_EQ(rig.st.flag1, 0);
}

TEST_F(ConfigFiles, SaveBeepsThenShowsCompletionPausesAndWaitsForAKey) {
  EXPECT_FALSE(run(wrfile, "T", 0));  // keys run out at the final key wait
  EXPECT_EQ(rig.tones(), (std::vector<std::pair<double, unsigned>>{{0, 350}, {250, 0}}));
  EXPECT_DOUBLE_EQ(rig.now_ms(), 1750);
  EXPECT_EQ(rig.text(9, 18, 58), std::string(19, ' ') + "Write file complete  !" + std::string(17, ' '));
  EXPECT_TRUE(rig.attr_run(9, 18, 58, 0x0E));
  EXPECT_EQ(rig.text(9, 19, 62), std::string(62, ' '));
  EXPECT_EQ(rig.text(9, 20, 62), std::string(16, ' ') + "Press any  key  to continue ..." + std::string(15, ' '));
  for (int row = 19; row <= 22; ++row) EXPECT_TRUE(rig.attr_run(9, row, 62, 0x0E)) << row;

}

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
  EXPECT_DOUBLE_EQ(rig.now_ms(), 250);
  EXPECT_EQ(rig.keys.pending(), 0u);

  EXPECT_FALSE(load("NONE"));  // waits for a key before it beeps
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
  rig.st.flag1 = 0;
  Bytes before = whole_block();
  EXPECT_TRUE(run(refile, "FFCFG", 1));
  expect_not_found_screen();
  EXPECT_EQ(whole_block(), before);
  EXPECT_EQ(rig.st.flag1, 0);
  EXPECT_EQ(Bytes(rig.st.old_16.begin(), rig.st.old_16.begin() + 128), content);
}

struct NotFoundCase {
  const char* what;
  std::function<void()> make;  // prepares "X" in the scratch directory
  friend void PrintTo(const NotFoundCase& c, std::ostream* os) { *os << c.what; }
};

class NotFound : public ConfigFiles, public ::testing::WithParamInterface<NotFoundCase> {};

TEST_P(NotFound, FillsTheReadBackWithFFAndKeepsTheImage) {
  GetParam().make();
  Bytes before = whole_block();
  EXPECT_TRUE(run(refile, "X", 1));
  expect_not_found_screen();
  EXPECT_EQ(whole_block(), before);
  EXPECT_EQ(Bytes(rig.st.old_16.begin(), rig.st.old_16.begin() + 128), Bytes(128, 0xFF));
  EXPECT_EQ(rig.st.old_16[128], 0) << "bytes past 127 are not touched";
  EXPECT_EQ(rig.st.flag1, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, NotFound,
                         ::testing::Values(NotFoundCase{"missing", [] {}},
                                           NotFoundCase{"empty", [] { std::ofstream("X"); }},
                                           NotFoundCase{"directory", [] { fs::create_directory("X"); }},
                                           NotFoundCase{"fifo", [] { ::mkfifo("X", 0600); }}),
                         [](const auto& info) { return std::string(info.param.what); });

class FileLength : public ConfigFiles, public ::testing::WithParamInterface<size_t> {};

TEST_P(FileLength, MissingBytesBecomeFFAndExtraBytesAreIgnored) {
  size_t size = GetParam();
  Bytes content = pattern_bytes(size, 0);  // byte 0 is 0x00
  put_file("SHORT", content);
  ASSERT_TRUE(load("SHORT"));
  Bytes want(128, 0xFF);
  std::copy_n(content.begin(), std::min<size_t>(size, 128), want.begin());
  EXPECT_EQ(block(), want);
  EXPECT_EQ(rig.st.flag1, 2);
}

INSTANTIATE_TEST_SUITE_P(Sizes, FileLength, ::testing::Values(1u, 10u, 127u, 128u, 200u),
                         [](const auto& info) { return std::to_string(info.param) + "Bytes"; });

TEST_F(ConfigFiles, LongNameIsCutTo16) {
  ASSERT_TRUE(save("ABCDEFGHIJKLMNOPQRS"));
  EXPECT_EQ(rig.st.fname, "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(entries(), std::vector<std::string>{"ABCDEFGHIJKLMNOP"});
  ASSERT_TRUE(load("ABCDEFGHIJKLMNOPXYZ"));
  EXPECT_EQ(rig.st.flag1, 2);
}

TEST_F(ConfigFiles, NameIsTakenRelativeToTheCurrentDirectory) {
  fs::create_directory("SUB");
  ASSERT_TRUE(save("SUB/CFG"));
  EXPECT_EQ(file("SUB/CFG"), block());
}

TEST_F(ConfigFiles, SaveOntoADirectoryFailsAndLeavesItAlone) {
  fs::create_directory("DIR");
  put_file("DIR/INSIDE", Bytes{1, 2, 3});
  EXPECT_FALSE(run(wrfile, "DIR", 0));
  expect_save_failure_screen("Is a directory");
  EXPECT_TRUE(fs::is_directory("DIR"));
  EXPECT_EQ(file("DIR/INSIDE"), (Bytes{1, 2, 3}));
  EXPECT_EQ(entries(), std::vector<std::string>{"DIR"});
}

TEST_F(ConfigFiles, SaveFailureBeepsPausesAndWaitsForAKey) {
  fs::create_directory("DIR");
  EXPECT_FALSE(run(wrfile, "DIR", 0));
  EXPECT_EQ(rig.tones(), (std::vector<std::pair<double, unsigned>>{{0, 1000}, {200, 0}, {500, 1000}, {700, 0}}));
  EXPECT_DOUBLE_EQ(rig.now_ms(), 700 + 1500);
}

TEST_F(ConfigFiles, SaveIntoAMissingDirectoryFails) {
  EXPECT_FALSE(run(wrfile, "NODIR/CFG", 0));
  expect_save_failure_screen("No such file or directory");
  EXPECT_TRUE(entries().empty());
}

TEST_F(ConfigFiles, SaveThroughALinkWritesTheFileItNames) {
  put_file("REAL", Bytes(128, 0x77));
  std::filesystem::create_symlink("REAL", "LINK");
  EXPECT_TRUE(save("LINK"));
  EXPECT_TRUE(fs::is_symlink("LINK"));
  EXPECT_EQ(file("REAL"), block());
  EXPECT_EQ(entries(), (std::vector<std::string>{"LINK", "REAL"}));
}

// The disk refusing where root would not be refused.
struct DiskFault {
  const char* what;
  std::function<void(SaveCalls&)> inject;
  std::string reason;
  friend void PrintTo(const DiskFault& c, std::ostream* os) { *os << c.what; }
};

class RefusingDisk : public ConfigFiles, public ::testing::WithParamInterface<DiskFault> {};

TEST_P(RefusingDisk, SaveReportsTheReasonAndKeepsTheOldFile) {
  put_file("KEEP", Bytes(128, 0x77));
  DiskFiles disk;
  GetParam().inject(disk.calls);
  rig.keys.type("KEEP");
  rig.keys.press(key::kEnter);
  rig.run([&] { wrfile(rig.st, disk); });
  expect_save_failure_screen(GetParam().reason);
  EXPECT_EQ(file("KEEP"), Bytes(128, 0x77));
  EXPECT_EQ(entries(), std::vector<std::string>{"KEEP"});
}

INSTANTIATE_TEST_SUITE_P(
    Faults, RefusingDisk,
    ::testing::Values(
        DiskFault{"read_only_file", [](SaveCalls& c) { c.may_overwrite = [](const std::string&) { return -EACCES; }; },
                  "Permission denied"},
        DiskFault{"unwritable_directory", [](SaveCalls& c) { c.create_new = [](const std::string&) { return -EACCES; }; },
                  "Permission denied"},
        DiskFault{"disk_full",
                  [](SaveCalls& c) { c.write_all = [](int, std::span<const uint8_t>) { return -ENOSPC; }; },
                  "No space left on device"},
        DiskFault{"sync_fails", [](SaveCalls& c) { c.sync = [](int) { return -EIO; }; }, "Input/output error"},
        DiskFault{"rename_fails",
                  [](SaveCalls& c) { c.rename = [](const std::string&, const std::string&) { return -EROFS; }; },
                  "Read-only file system"}),
    [](const auto& info) { return std::string(info.param.what); });

}  // namespace
}  // namespace qm::test
