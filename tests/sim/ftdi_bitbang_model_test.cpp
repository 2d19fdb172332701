// SPDX-License-Identifier: GPL-2.0-or-later
// The modelled FTDI chip behaves as FTDI documents it: its byte clock from
// the baud rate per chip type, samples back in packets behind two status
// bytes, a short packet when the latency timer runs out, and no byte put
// out without room for its sample; bytes stretched one way only; reads
// queued on the endpoint served in turn; a full-speed link shared by both
// ways.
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

// One byte in twenty half as long again, one in a thousand twice: no byte
// is shorter than the clock's period, and the mean is 2.6 % longer.
TEST(FtdiBitbangModel, StretchedBytesOnlyLengthen) {
  FtdiBitbangModel m(kR);
  m.stretches = {{0.05, 1.5}, {0.001, 2.0}};
  m.set_latency(1);
  m.set_bitmode(0x17, 4, 0);
  m.set_baud(6250, 0);
  std::vector<double> at;
  m.on_byte = [&](double t, uint8_t, bool) { at.push_back(t); };
  m.submit_out(std::vector<uint8_t>(20000, 0x15), 0);
  m.submit_in(4096, 0);
  while (at.size() < 20000) {
    double t = m.run(1e12);
    bool read = std::any_of(m.done().begin(), m.done().end(), [](auto& d) { return d.in; });
    m.done().clear();
    if (read) m.submit_in(4096, t);
  }
  double period = 1e9 / m.byte_rate(), shortest = 1e18, longest = 0;
  for (size_t i = 1; i < at.size(); ++i) {
    shortest = std::min(shortest, at[i] - at[i - 1]);
    longest = std::max(longest, at[i] - at[i - 1]);
  }
  EXPECT_GE(shortest, period - 1);
  EXPECT_GE(longest, 2 * period - 1);
  double mean = (at.back() - at.front()) / double(at.size() - 1);
  EXPECT_NEAR(mean / period, 1.026, 0.005);
}

// Reads queued on the endpoint fill in turn, each to its end, the next at
// once: the samples come back in order with no gap between transfers.
TEST(FtdiBitbangModel, QueuedReadsAreServedInTurn) {
  FtdiBitbangModel m = chip(kR);
  std::vector<uint8_t> bytes(500);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i & 0x17);
  m.inputs = [] { return uint8_t(0); };
  m.submit_out(bytes, 0);
  std::vector<int> ids;
  for (int i = 0; i < 4; ++i) ids.push_back(m.submit_in(2 * kR.packet_size, 0));
  std::vector<int> order;
  std::vector<uint8_t> samples;
  while (order.size() < ids.size()) {
    m.run(1e12);
    for (auto& d : m.done()) {
      if (!d.in) continue;
      order.push_back(d.id);
      for (size_t at = 0; at < d.data.size(); at += kR.packet_size)
        for (size_t i = at + 2; i < std::min(at + kR.packet_size, d.data.size()); ++i) samples.push_back(d.data[i]);
    }
    m.done().clear();
  }
  EXPECT_EQ(order, ids);
  // Sample k shows the pins byte k - 1 left.
  ASSERT_EQ(samples.size(), 4 * 2 * (kR.packet_size - 2));
  for (size_t k = 1; k < samples.size(); ++k) {
    ASSERT_EQ(samples[k], bytes[k - 1] & 0x17) << k;
  }
}

// At full speed the packets either way share the link: a chip far faster
// than it streams no more than half the link's bytes each way.
TEST(FtdiBitbangModel, AFullSpeedLinkIsSharedByBothWays) {
  FtdiBitbangModel m(kR);
  m.fixed_rate = 10e6;
  m.set_latency(1);
  m.set_bitmode(0x17, 4, 0);
  m.set_baud(6250, 0);
  const size_t n = 50000;
  m.submit_out(std::vector<uint8_t>(n, 0x15), 0);
  size_t in = 0;
  double t = 0;
  for (int i = 0; i < 8; ++i) m.submit_in(4096, 0);
  while (in < n) {
    t = m.run(1e12);
    int ended = 0;
    for (auto& d : m.done()) {
      if (!d.in) continue;
      ++ended;
      for (size_t at = 0; at < d.data.size(); at += kR.packet_size)
        in += std::min(kR.packet_size, d.data.size() - at) - 2;
    }
    m.done().clear();
    for (int i = 0; i < ended; ++i) m.submit_in(4096, t);
  }
  double both_ways = double(n) + double(n) * double(kR.packet_size) / double(kR.packet_size - 2);
  EXPECT_GE(t, both_ways / m.link_bytes_per_s * 1e9);
  EXPECT_LT(t, 1.2 * both_ways / m.link_bytes_per_s * 1e9);
}

}  // namespace
}  // namespace qm::test
