// SPDX-License-Identifier: GPL-2.0-or-later
// The modelled FTDI chip behaves as FTDI documents it: its byte clock from
// the baud rate per chip type, samples back in packets behind two status
// bytes, a short packet when the latency timer runs out, and no byte put
// out without room for its sample.
#include <gtest/gtest.h>

#include "sim/ftdi_bitbang_model.h"

namespace qm::test {
namespace {

constexpr const FtdiChipType& kR = kFtdiChipTypes[3];
constexpr const FtdiChipType& kH = kFtdiChipTypes[6];

// A chip in synchronous bit-bang at `programmed` baud, from time 0.
FtdiBitbangModel chip(const FtdiChipType& type, double programmed = 6250) {
  FtdiBitbangModel m(type);
  m.set_latency(1);
  m.set_bitmode(0x17, 4, 0);
  m.set_baud(programmed, 0);
  return m;
}

TEST(FtdiBitbangModel, TheByteClockIsTheDocumentedFigurePerBaudAskedOfLibftdi) {
  // libftdi programs four times what it is asked: 1562.5 asked, 6250 programmed.
  EXPECT_DOUBLE_EQ(chip(kR).byte_rate(), 1562.5 * 64);
  EXPECT_DOUBLE_EQ(chip(kH).byte_rate(), 1562.5 * 80);
  FtdiBitbangModel slow(kR);
  slow.clock_factor = 0.25;
  slow.set_baud(6250, 0);
  EXPECT_DOUBLE_EQ(slow.byte_rate(), 1562.5 * 16);
}

TEST(FtdiBitbangModel, SamplesComeInPacketsBehindTwoStatusBytesUntilAShortOne) {
  for (const FtdiChipType* type : {&kR, &kH}) {
    FtdiBitbangModel m = chip(*type);
    m.submit_out(std::vector<uint8_t>(200, 0x15), 0);
    size_t packet = type->packet_size, samples = 0;
    while (samples < 200) {
      int in = m.submit_in(4096, m.run(0));
      std::vector<uint8_t> data;
      while (data.empty()) {
        m.run(1e10);
        for (auto& d : m.done())
          if (d.id == in) data = d.data;
        m.done().clear();
      }
      // Full packets, the last one short: the transfer ends there.
      for (size_t at = 0; at < data.size(); at += packet) {
        EXPECT_EQ(data[at], 0x01);
        EXPECT_EQ(data[at + 1], 0x60);
        size_t n = std::min(packet, data.size() - at);
        EXPECT_TRUE(n == packet || at + n == data.size()) << type->name;
        samples += n - 2;
      }
      EXPECT_LT(data.size() % packet, packet) << type->name;
    }
    EXPECT_EQ(samples, 200u) << type->name;
  }
}

TEST(FtdiBitbangModel, WithoutSamplesTheStatusBytesComeEveryLatencyPeriod) {
  FtdiBitbangModel m = chip(kR);
  m.submit_in(4096, 0);
  double t = m.run(1e9);
  ASSERT_EQ(m.done().size(), 1u);
  EXPECT_EQ(m.done()[0].data.size(), 2u);
  EXPECT_LE(t, 1.2e6);
}

TEST(FtdiBitbangModel, NoByteGoesOutWithoutRoomForItsSample) {
  FtdiBitbangModel m = chip(kR);
  m.submit_out(std::vector<uint8_t>(1000, 0x15), 0);
  m.run(1e9);  // no read: the chip's buffer toward the host fills
  EXPECT_EQ(m.bytes_out(), kR.rx_buffer);
}

TEST(FtdiBitbangModel, AClockNotLockedToTheUsbVariesFromByteToByte) {
  FtdiBitbangModel m(kR);
  m.variation = 0.04;
  m.set_latency(1);
  m.set_bitmode(0x17, 4, 0);
  m.set_baud(6250, 0);
  std::vector<double> at;
  m.on_byte = [&](double t, uint8_t, bool) { at.push_back(t); };
  m.submit_out(std::vector<uint8_t>(100, 0x15), 0);
  m.submit_in(4096, 0);
  while (at.size() < 100) {
    m.run(1e10);
    m.done().clear();
    m.submit_in(4096, 0);
  }
  double mean = 1e9 / m.byte_rate(), shortest = 1e18, longest = 0;
  for (size_t i = 1; i < at.size(); ++i) {
    shortest = std::min(shortest, at[i] - at[i - 1]);
    longest = std::max(longest, at[i] - at[i - 1]);
  }
  EXPECT_GE(shortest, mean * 0.96 - 1);
  EXPECT_LE(longest, mean * 1.04 + 1);
  EXPECT_LT(shortest, mean * 0.99);
  EXPECT_GT(longest, mean * 1.01);
}

}  // namespace
}  // namespace qm::test
