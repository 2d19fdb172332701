// SPDX-License-Identifier: GPL-2.0-or-later
// Appending log records on the disk: a header for a new file, whole records
// even from two writers at once, and no hang on a name that is a FIFO.
#include "files/record_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/host/posix_file_system.h"
#include "support/temp_dir.h"
#include "support/test_files.h"

namespace qm::test {
namespace {

std::string contents(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(RecordFile, ANewOrEmptyFileGetsTheHeaderOnce) {
  TempDir dir;
  PosixFileSystem fs;
  RecordFile disk(fs);
  std::string path = (dir.path / "log.csv").string();
  EXPECT_EQ(disk.append_one(path, "h\r\n", "1\r\n"), std::nullopt);
  EXPECT_EQ(disk.append_one(path, "h\r\n", "2\r\n"), std::nullopt);
  EXPECT_EQ(contents(path), "h\r\n1\r\n2\r\n");

  std::ofstream(dir.path / "empty.csv").flush();
  EXPECT_EQ(disk.append_one((dir.path / "empty.csv").string(), "h\r\n", "1\r\n"), std::nullopt);
  EXPECT_EQ(contents(dir.path / "empty.csv"), "h\r\n1\r\n");
}

TEST(RecordFile, TwoWritersAtOnceNeverInterleaveWithinARecord) {
  TempDir dir;
  std::string path = (dir.path / "log.csv").string();
  constexpr int kRecords = 400;
  auto writer = [&](char mark) {
    PosixFileSystem fs;
  RecordFile disk(fs);
    // Long records, so that a split write would show.
    std::string record = std::string(300, mark) + "\r\n";
    for (int i = 0; i < kRecords; ++i)
      if (disk.append_one(path, "header\r\n", record)) _exit(1);
    _exit(0);
  };
  pid_t a = fork();
  if (a == 0) writer('a');
  pid_t b = fork();
  if (b == 0) writer('b');
  for (pid_t p : {a, b}) {
    int status = 0;
    ASSERT_EQ(waitpid(p, &status, 0), p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::istringstream lines(contents(path));
  std::string line;
  int as = 0, bs = 0, headers = 0;
  while (std::getline(lines, line)) {
    if (line == "header\r") ++headers;
    else if (line == std::string(300, 'a') + "\r") ++as;
    else if (line == std::string(300, 'b') + "\r") ++bs;
    else ADD_FAILURE() << "torn record: " << line.substr(0, 40);
  }
  EXPECT_EQ(as, kRecords);
  EXPECT_EQ(bs, kRecords);
  EXPECT_GE(headers, 1);
}

// Records in the columns of the file's own first line; another file is
// not written.
TEST(RecordFile, WritesInTheColumnsOfTheFilesHeaderOrNotAtAll) {
  TempDir dir;
  PosixFileSystem fs;
  RecordFile disk(fs, "programming log");
  std::string path = (dir.path / "log.csv").string();
  std::ofstream(path) << "old\r\n1\r\n";
  auto records = [](std::string_view first) -> std::optional<std::vector<std::string>> {
    if (first == "new") return std::vector<std::string>{"n\r\n"};
    if (first == "old") return std::vector<std::string>{"o\r\n", "p\r\n"};
    return std::nullopt;
  };
  Appended done = disk.append(path, "new\r\n", records);
  EXPECT_EQ(done.records, 2u);
  EXPECT_EQ(done.failure, std::nullopt);
  EXPECT_EQ(contents(path), "old\r\n1\r\no\r\np\r\n");

  std::string config = (dir.path / "b1").string();
  std::ofstream(config) << std::string(128, '\x01');
  done = disk.append(config, "new\r\n", records);
  EXPECT_EQ(done.records, 0u);
  EXPECT_EQ(done.failure, "not a programming log");
  EXPECT_EQ(contents(config), std::string(128, '\x01'));
}

// A disk that fills up in the middle of a record: the part written is cut
// back off, and the records after it are not tried; freed, it takes them.
TEST(RecordFile, ARecordCutShortIsCutBackOff) {
  TempDir dir;
  TestFiles fs(dir.path.string());
  RecordFile disk(fs);
  std::ofstream(dir.path / "log.csv") << "h\r\n1\r\n";
  bool full = true;
  fs.fail = [&](std::string_view call) { return full && call == "append" ? -ENOSPC : 0; };
  fs.written_before_failure = 3;
  auto two = [](std::string_view) { return std::optional(std::vector<std::string>{"22222\r\n", "3\r\n"}); };
  Appended done = disk.append("log.csv", "h\r\n", two);
  EXPECT_EQ(done.records, 0u);
  EXPECT_EQ(done.failure, "No space left on device");
  EXPECT_EQ(contents(dir.path / "log.csv"), "h\r\n1\r\n");

  full = false;
  done = disk.append("log.csv", "h\r\n", two);
  EXPECT_EQ(done.records, 2u);
  EXPECT_EQ(contents(dir.path / "log.csv"), "h\r\n1\r\n22222\r\n3\r\n");
}

// A tail that could not be cut back (the cut failed too) keeps the next
// record off its row.
TEST(RecordFile, ATailWithoutALineEndDoesNotTakeTheNextRecord) {
  TempDir dir;
  TestFiles fs(dir.path.string());
  RecordFile disk(fs);
  std::ofstream(dir.path / "log.csv") << "h\r\n1\r\n";
  fs.fail = [](std::string_view call) { return call == "append" ? -ENOSPC : call == "truncate" ? -EIO : 0; };
  fs.written_before_failure = 2;
  EXPECT_EQ(disk.append_one("log.csv", "h\r\n", "22222\r\n"), "No space left on device");
  fs.fail = nullptr;
  EXPECT_EQ(disk.append_one("log.csv", "h\r\n", "3\r\n"), std::nullopt);
  EXPECT_EQ(contents(dir.path / "log.csv"), "h\r\n1\r\n22\r\n3\r\n");
}

// Stations starting a new log at the same moment write one header.
TEST(RecordFile, EightWritersStartingANewFileWriteOneHeader) {
  TempDir dir;
  constexpr int kTrials = 40, kWriters = 8;
  for (int trial = 0; trial < kTrials; ++trial) {
    std::string path = (dir.path / ("log" + std::to_string(trial) + ".csv")).string();
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
      pid_t p = fork();
      if (p == 0) {
        close(go[1]);
        char c;
        (void)!read(go[0], &c, 1);  // all start when the pipe closes
        PosixFileSystem fs;
        RecordFile disk(fs);
        _exit(disk.append_one(path, "header\r\n", std::to_string(w) + "\r\n") ? 1 : 0);
      }
      writers.push_back(p);
    }
    close(go[0]);
    close(go[1]);
    for (pid_t p : writers) {
      int status = 0;
      waitpid(p, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::string text = contents(path);
    size_t headers = 0;
    for (size_t at = 0; (at = text.find("header", at)) != std::string::npos; ++at) ++headers;
    ASSERT_EQ(headers, 1u) << "trial " << trial << ":\n" << text;
    EXPECT_EQ(text.size(), std::string("header\r\n").size() + kWriters * 3u);
  }
}

TEST(RecordFile, RefusesNonRegularFilesWithoutBlocking) {
  TempDir dir;
  PosixFileSystem fs;
  RecordFile disk(fs);
  std::string fifo = (dir.path / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(disk.append_one(fifo, "h", "r"), "not a regular file");  // opened without a reader, not written
  EXPECT_EQ(disk.append_one(dir.path.string(), "h", "r"), "Is a directory");
  EXPECT_EQ(disk.append_one((dir.path / "no/such/folder").string(), "h", "r"), "No such file or directory");
}

}  // namespace
}  // namespace qm::test
