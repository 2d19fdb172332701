// SPDX-License-Identifier: GPL-2.0-or-later
// The simulated pager as a bus device: its file, its registers, its faults
// and the protocol errors it notices.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>

#include "bus/bus.h"
#include "bus/rows.h"
#include "doubles/virtual_clock.h"
#include "image/block.h"
#include "image/fields.h"
#include "support/child_process.h"
#include "support/link_rig.h"
#include "support/test_files.h"

namespace qm::test {
namespace {

// Pager files named from the root, in temporary folders.
PosixFileSystem disk;

// A path that cannot be opened reads as no bytes at all, so a comparison with the expected memory
// fails and nothing is thrown.
std::vector<uint8_t> file_bytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

TEST(SimulatedPager, FirstClaimCreatesAFactoryFreshPagerFile) {
  PagerRig r;
  ASSERT_FALSE(std::filesystem::exists(r.pager_file));
  // claim() answers with an error or with nothing, so ASSERT_FALSE means it succeeded. The file
  // found missing just above is made by this call.
  ASSERT_FALSE(r.pager.claim());
  r.pager.release();

  // The default image's pager part, carrying no agent yet.
  auto block = default_block();
  set(block, field::agent_code, 0);
  PagerPart part = pager_part(block);
  std::vector<uint8_t> expected(part.begin(), part.end());
  EXPECT_EQ(file_bytes(r.pager_file), expected);
  EXPECT_EQ(std::vector<uint8_t>(r.pager.memory().begin(), r.pager.memory().end()), expected);
}

TEST(SimulatedPager, AWrittenRowStaysInTheCradleForTheNextRun) {
  TempDir dir;
  std::string file = (dir.path / "pager.bin").string();
  VirtualClock clock;
  auto m = SimulatedPager::kFactoryMemory;
  // The pager keeps six bytes a row, so byte 12 is row 2, byte 0.
  m[12] = 0x12;
  {
    // The block ends the first station, and with it any hold on the file, before the later one
    // makes its claim.
    SimulatedPager first(clock, file, disk);
    ASSERT_FALSE(first.set_memory(m));
  }
  SimulatedPager later(clock, file, disk);
  ASSERT_FALSE(later.claim());
  EXPECT_EQ(later.memory(), m);
}

// As with a real port, one station at a time: the second is told at its
// first transfer, and the first's pager stays as it programmed it.
TEST(SimulatedPager, OneStationAtATimeHasTheFile) {
  PagerRig r;
  r.st.image()[16] = 0x12;  // row 2, byte 0
  r.st.image()[21] = 0x34;  // row 2, byte 5
  r.on_bus([&](Bus& bus) { row_write(bus, r.st.image(), 2); });
  auto programmed = file_bytes(r.pager_file);
  // An image row takes 8 bytes and a pager row 6: image byte 21 is 2 * 8 + 5 and lands at 2 * 6 +
  // 5 = 17.
  EXPECT_EQ(programmed[12], 0x12);
  EXPECT_EQ(programmed[17], 0x34);

  // on_bus() has released the port by now, and the second claim is still refused: release() ends a
  // transfer, not the first pager's hold on the file.
  SimulatedPager second(r.clock, r.pager_file, r.files);
  auto e = second.claim();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->device, "sim:" + r.pager_file);
  EXPECT_EQ(e->reason, "in use by another station");
  EXPECT_TRUE(second.set_memory(SimulatedPager::kFactoryMemory)) << "nor can it write";
  EXPECT_EQ(file_bytes(r.pager_file), programmed);
  ASSERT_FALSE(r.pager.claim()) << "the first keeps it";
  r.pager.release();
}

// A pager file that is a symbolic link (made already or not yet) stays one:
// the pager's writes go to the file it names, which stays the one locked.
TEST(SimulatedPager, ASymbolicLinkStaysALink) {
  for (bool made : {true, false}) {
    TempDir dir;
    std::filesystem::create_directory(dir.path / "store");
    std::string real = (dir.path / "store" / "real.bin").string();
    std::string link = (dir.path / "pager.sim").string();
    // The target is relative to the link's own folder, so it leads to store/real.bin whatever the
    // working directory is. Until the file is made the link dangles.
    std::filesystem::create_symlink("store/real.bin", link);
    VirtualClock clock;
    if (made) {
      // This pager is a temporary: it makes the target file and is gone at the end of the
      // statement, so it no longer holds the file when the link is claimed.
      ASSERT_FALSE(SimulatedPager(clock, real, disk).claim());
    }
    auto m = SimulatedPager::kFactoryMemory;
    m[5] = 0x42;
    SimulatedPager pager(clock, link, disk);
    ASSERT_FALSE(pager.claim()) << made;
    ASSERT_FALSE(pager.set_memory(m)) << made;
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << made;
    EXPECT_EQ(std::filesystem::read_symlink(link), "store/real.bin") << made;
    EXPECT_EQ(file_bytes(real), std::vector<uint8_t>(m.begin(), m.end())) << made;
    // Claimed by the real name, after the write and while `pager` still lives. It is refused only
    // if both names lead to the same lock and the lock outlasts the write.
    auto e = SimulatedPager(clock, real, disk).claim();
    ASSERT_TRUE(e) << made;
    EXPECT_EQ(e->reason, "in use by another station") << made;
  }
}

TEST(SimulatedPager, RefusesANonRegularFileWithoutWaiting) {
  PagerRig r;
  // Opening a FIFO for reading or writing alone normally blocks until the other end is opened.
  // Nothing opens it here, so a claim that waited would hang the test.
  ASSERT_EQ(::mkfifo(r.pager_file.c_str(), 0600), 0);
  auto e = r.pager.claim();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->reason, "not a regular file");
}

// The station killed at each step of a write to the pager's file: the file
// holds the old 48 bytes whole.
TEST(SimulatedPager, AKillDuringItsWriteLeavesTheOldMemory) {
  for (const char* step : {"create_temp", "set_mode", "write_all", "rename"}) {
    TempDir dir;
    std::string file = (dir.path / "pager.bin").string();
    VirtualClock clock;
    ASSERT_FALSE(SimulatedPager(clock, file, disk).claim());  // a factory-fresh file
    ChildResult killed = in_child([&] {
      TestFiles files;
      SimulatedPager pager(clock, file, files);
      if (pager.claim()) return "cannot take the file";
      // Set only after the claim, so that a file call made by the claim itself cannot set off the
      // kill.
      files.fail = [&](std::string_view call) {
        // SIGKILL ends the child inside raise(), so the 0 is reached only for the other steps.
        if (call == step) ::raise(SIGKILL);
        return 0;
      };
      pager.set_memory(SimulatedPager::Memory{});
      // Reached only when no file call carried the step's name; the signal check below then fails
      // and prints this text.
      return "not killed";
    });
    EXPECT_EQ(killed.signal, SIGKILL) << step << ": " << killed.said;
    auto factory = std::vector<uint8_t>(SimulatedPager::kFactoryMemory.begin(), SimulatedPager::kFactoryMemory.end());
    EXPECT_EQ(file_bytes(file), factory) << step;
  }
}

TEST(SimulatedPager, AFileOfAnotherSizeIsRefusedNamingIt) {
  PagerRig r;
  // The stream is a temporary, closed at the end of the statement, so its five bytes are in the
  // file before the claim looks at it.
  std::ofstream(r.pager_file) << "short";
  auto e = r.pager.claim();
  ASSERT_TRUE(e);
  EXPECT_EQ(e->device, "sim:" + r.pager_file);
  EXPECT_NE(e->reason.find("48 bytes"), std::string::npos);
}

TEST(SimulatedPager, ReadsEachRowByteInTurnAfterRegisterTen) {
  PagerRig r;
  ReadBack got{};
  r.on_bus([&](Bus& bus) {
    for (int row = 0; row < 8; ++row) row_read(bus, got, row);
  });
  // Pager byte i is row i / 6, byte i % 6, while the read-back keeps 8 bytes a row: byte 13 is row
  // 2, byte 1, and is found at got[17].
  for (int i = 0; i < 48; ++i) EXPECT_EQ(got[size_t(i / 6 * 8 + i % 6)], SimulatedPager::kFactoryMemory[size_t(i)]);
  EXPECT_TRUE(r.pager.protocol_errors().empty());
  EXPECT_EQ(*r.pager.shortest_interval(), std::chrono::milliseconds(1));
}

// One wrong use of the bus. `act` gets the port beside the bus, for line changes that have to be
// made by hand, and `error` is a piece of the message expected.
struct Misuse {
  const char* name;
  std::function<void(Bus&, PrinterPort&)> act;
  const char* error;
};
// GoogleTest finds this function by its name and prints the case's name, not the raw bytes of the
// struct.
void PrintTo(const Misuse& c, std::ostream* os) { *os << c.name; }

class PagerMisuse : public ::testing::TestWithParam<Misuse> {};

TEST_P(PagerMisuse, IsAProtocolError) {
  PagerRig r;
  r.on_bus([&](Bus& bus) { GetParam().act(bus, r.pager); });
  // Must stop the test when it fails, because the next line reads element 0.
  ASSERT_FALSE(r.pager.protocol_errors().empty());
  EXPECT_NE(r.pager.protocol_errors()[0].find(GetParam().error), std::string::npos) << r.pager.protocol_errors()[0];
}

INSTANTIATE_TEST_SUITE_P(
    Bus, PagerMisuse,
    ::testing::Values(
        // Inside a byte.
        Misuse{"DataMovesWithClockHigh",
               [](Bus& bus, PrinterPort& port) {
                 startw(bus);
                 // A set bit stands for a low line: bit 0 is the clock and bit 1 the data. From
                 // 0x1C to 0x1E only bit 1 changes, with bit 0 clear, so the data falls while the
                 // clock is high.
                 for (uint8_t v : {0x1D, 0x1C, 0x1D}) port.write_data(v);  // a first 1 bit
                 port.write_data(0x1C);                                   // clock high for the second
                 port.write_data(0x1E);                                   // data falls with the clock still high
               },
               "inside a byte"},
        Misuse{"UnknownAddress",
               [](Bus& bus, PrinterPort& port) {
                 // A start made by hand: both lines high, the data falls, then the clock. The next
                 // byte is then taken as the address, whereas after startw() it is taken as a
                 // register, as in the case below.
                 for (uint8_t v : {0x1C, 0x1E, 0x1F}) port.write_data(v);
                 W_byte(bus, 0x50);
                 stop(bus);
               },
               "unknown address"},
        Misuse{"UnknownRegister",
               [](Bus& bus, PrinterPort&) {
                 startw(bus);
                 W_byte(bus, 0x05);
                 stop(bus);
               },
               "unknown register"},
        Misuse{"ReadWithoutSelecting",
               [](Bus& bus, PrinterPort&) {
                 // No register has been written on this new rig, so the read has nothing to answer
                 // from.
                 startr(bus);
                 R_byte(bus);
                 stop(bus);
               },
               "nothing selected"},
        Misuse{"RowDataInReadMode",
               [](Bus& bus, PrinterPort&) {
                 startw(bus);
                 // The register ten that row reads use. Nothing has taken the new pager out of
                 // read mode, so the 0x12 that follows as row data is the error.
                 W_byte(bus, 0x0A);
                 W_byte(bus, 0x12);
                 stop(bus);
               },
               "transfer mode"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimulatedPager, RecordsTheShortestOfTheOneMsIntervals) {
  PagerRig r;
  r.on_bus([&](Bus& bus) {
    startw(bus);
    // Direct writes skip the bus's own wait, so virtual time moves only by this advance: 1 ms held
    // in startw() and 0.4 ms here, then nothing before the second write.
    r.clock.advance(std::chrono::microseconds(400));
    r.pager.write_data(0x1F);  // 1.4 ms after the last paced write
    r.pager.write_data(0x1F);  // at once
  });
  EXPECT_EQ(*r.pager.shortest_interval(), std::chrono::nanoseconds(0));
}

TEST(SimulatedPager, FaultModes) {
  PagerRig r;
  // Gives row 0 as answered over the bus, while memory() gives what is stored. Comparing the two
  // tells a fault in the answer from a fault in the memory.
  auto row0 = [&] {
    ReadBack got{};
    r.on_bus([&](Bus& bus) { row_read(bus, got, 0); });
    return std::vector<uint8_t>(got.begin(), got.begin() + 6);
  };
  auto factory0 = std::vector<uint8_t>(SimulatedPager::kFactoryMemory.begin(), SimulatedPager::kFactoryMemory.begin() + 6);

  r.pager.set_read_flip(4, 0x01);
  auto flipped = factory0;
  flipped[4] ^= 0x01;
  EXPECT_EQ(row0(), flipped);
  EXPECT_EQ(r.pager.memory()[4], factory0[4]);  // only the answer is wrong
  // Index -1 names no byte, so the flip is off before the next fault is tried.
  r.pager.set_read_flip(-1, 0);

  r.st.image()[1] = 0xAB;
  r.st.image()[2] = 0xCD;
  r.pager.set_stuck_byte(2);
  // Both changed bytes travel in one row. Byte 1 arriving shows that the write got through, so
  // byte 2 keeping its old value is the stuck byte's doing. In row 0 the image and the pager use
  // the same indexes.
  r.on_bus([&](Bus& bus) { row_write(bus, r.st.image(), 0); });
  EXPECT_EQ(r.pager.memory()[1], 0xAB);
  EXPECT_EQ(r.pager.memory()[2], factory0[2]);

  // Cleared first, so that only the failing write can explain the old byte 3.
  r.pager.set_stuck_byte(std::nullopt);
  r.pager.set_writes_fail(true);
  r.st.image()[3] = 0xEF;
  r.on_bus([&](Bus& bus) { row_write(bus, r.st.image(), 0); });
  EXPECT_EQ(r.pager.memory()[3], factory0[3]);

  r.pager.set_cradle_empty(true);
  EXPECT_EQ(row0(), std::vector<uint8_t>(6, 0xFF));  // the line floats high
  // No fault mode counts as misuse of the bus, so the whole sequence, empty cradle included, has
  // to leave the list empty.
  EXPECT_TRUE(r.pager.protocol_errors().empty());
}

}  // namespace
}  // namespace qm::test
