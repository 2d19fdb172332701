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

#include "platform/posix_file_system.h"
#include "support/temp_dir.h"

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
  EXPECT_EQ(disk.append(path, "h\r\n", "1\r\n"), std::nullopt);
  EXPECT_EQ(disk.append(path, "h\r\n", "2\r\n"), std::nullopt);
  EXPECT_EQ(contents(path), "h\r\n1\r\n2\r\n");

  std::ofstream(dir.path / "empty.csv").flush();
  EXPECT_EQ(disk.append((dir.path / "empty.csv").string(), "h\r\n", "1\r\n"), std::nullopt);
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
      if (disk.append(path, "header\r\n", record)) _exit(1);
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

TEST(RecordFile, RefusesNonRegularFilesWithoutBlocking) {
  TempDir dir;
  PosixFileSystem fs;
  RecordFile disk(fs);
  std::string fifo = (dir.path / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(disk.append(fifo, "h", "r"), "No such device or address");  // no reader: refused at once
  EXPECT_EQ(disk.append(dir.path.string(), "h", "r"), "Is a directory");
  EXPECT_EQ(disk.append((dir.path / "no/such/folder").string(), "h", "r"), "No such file or directory");
}

}  // namespace
}  // namespace qm::test
