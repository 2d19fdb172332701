// SPDX-License-Identifier: GPL-2.0-or-later
// The bus trace: the events it reads off the lines of whole transactions,
// what it can and cannot see on this cable, and that it leaves the bus as
// it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bus/bus_trace.h"
#include "bus/rows.h"
#include "control/pager_commands.h"
#include "platform/cradle/cradle_cable.h"
#include "platform/cradle/ppdev_port.h"
#include "platform/hex_text.h"
#include "support/link_fixture.h"

namespace qm::test {
namespace {

struct LinesWriter : TraceWriter {
  void line(std::string_view text) override { lines.emplace_back(text); }
  void flush() override { flushed_at = lines.size(); }
  std::vector<std::string> lines;
  size_t flushed_at = 0;
};

using Events = std::vector<std::string>;

// A byte the station sends, and the pager's acknowledge as this cable shows
// it: only after a last bit of 1, which leaves the line to the pager.
void sent(Events& e, uint8_t byte, const std::string& what, bool pager = true) {
  if (byte & 1) e.push_back(pager ? "ack window: data line low" : "ack window: data line high");
  std::string ack = !(byte & 1) ? "ack hidden" : pager ? "ACK" : "NACK";
  e.push_back(hex(byte) + " " + what + ", " + ack);
}

// The pager read as the bus description has it: a lone startw, then per row
// mode 0x00, row address r * 8, register 0x0A, six read transactions and the
// second stop.
Events pager_read_events(const SimulatedPager::Memory& m, bool pager = true) {
  Events e{"data line high", "start"};  // the free-line check, then the lone startw
  sent(e, 0x4E, "address, write", pager);
  for (int row = 0; row < 8; ++row) {
    std::string r = std::to_string(row);
    e.push_back(row == 0 ? "repeated start" : "start");
    sent(e, 0x4E, "address, write", pager);
    sent(e, 0x00, "register: transfer mode", pager);
    sent(e, 0x00, "mode: read", pager);
    e.push_back("repeated start");
    sent(e, 0x4E, "address, write", pager);
    sent(e, 0x07, "register: row address", pager);
    sent(e, uint8_t(row * 8), "row address: row " + r, pager);
    e.push_back("repeated start");
    sent(e, 0x4E, "address, write", pager);
    sent(e, 0x0A, "register: row data", pager);
    for (int i = 0; i < 6; ++i) {
      e.push_back(i == 0 ? "repeated start" : "start");
      sent(e, 0x4F, "address, read", pager);
      e.push_back(hex(m[size_t(row * 6 + i)]) + " read: row " + r + " byte " + std::to_string(i) + ", station ACK");
      e.push_back("stop");
    }
    e.push_back("stop again");
  }
  return e;
}

class BusTraceTest : public LinkTest {
 protected:
  BusTraceTest() {
    r.pf.lpt[0] = &trace;
    r.st.Lpt_addr = r.pf.lpt;
  }

  // The events column of every access line, one entry per event.
  Events events() const {
    Events all;
    for (auto& l : out.lines) {
      if (l[0] == '#' || l[0] == '=' || l.size() <= kEventColumn || l.compare(0, 8, "      us") == 0) continue;
      std::string rest = l.substr(kEventColumn);
      for (size_t at = 0;;) {
        size_t end = rest.find("; ", at);
        all.push_back(rest.substr(at, end - at));
        if (end == std::string::npos) break;
        at = end + 2;
      }
    }
    return all;
  }

  std::vector<std::string> transaction_lines() const {
    std::vector<std::string> v;
    for (auto& l : out.lines)
      if (l[0] == '=') v.push_back(l);
    return v;
  }

  static constexpr size_t kEventColumn = 24;
  LinesWriter out;
  BusTrace trace{r.pager, r.clock, out};
};

TEST_F(BusTraceTest, AGoodPagersReadDecodesToTheRowReads) {
  r.pager_with_agent(kAgent);
  r.run([&] { getepr(r.st); });
  ASSERT_EQ(r.st.flag1, Notice::pager_read);  // accepted: the trace let every byte through

  EXPECT_EQ(events(), pager_read_events(r.pager.memory()));
  EXPECT_EQ(transaction_lines(), (std::vector<std::string>{"== transaction 1 on " + r.pager.device(),
                                                           "== end of transaction 1 after 3535000 us"}));
  EXPECT_EQ(out.flushed_at, out.lines.size());  // all on the disk once the port is let go

  // Each access on its own line: the time since the claim, the value written
  // or the status read, and what the lines did.
  auto has = [&](const std::string& line) {
    return std::find(out.lines.begin(), out.lines.end(), line) != out.lines.end();
  };
  EXPECT_TRUE(has("       0        0x87    data line high"));
  EXPECT_TRUE(has("       0  0x1C"));
  EXPECT_TRUE(has("    1000  0x1E          start"));
  EXPECT_TRUE(has("   29000  0x1F          0x4E address, write, ack hidden"));
  EXPECT_TRUE(has("  290000        0x8F"));  // status bit 3 set: a 0 bit
  EXPECT_TRUE(has("  291000  0x1C          0x00 read: row 0 byte 0, station ACK; stop"));
  EXPECT_TRUE(has(" 3524000  0x1C          stop again"));
}

TEST_F(BusTraceTest, AnEmptyCradleShowsStatusBitThreeStuck) {
  r.pager.set_cradle_empty(true);
  run_with_key(getepr);
  EXPECT_EQ(r.text(25, 18, 34), "Pager is not in proper position  !");

  SimulatedPager::Memory nothing;
  nothing.fill(0xFF);
  EXPECT_EQ(events(), pager_read_events(nothing, false));
  auto lines = transaction_lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1],
            "== status bit 3 stuck: the data line read high at all 384 bits the pager was to send; no pager answered");
}

TEST_F(BusTraceTest, ARowWriteNamesItsModeRowAndData) {
  for (int i = 0; i < 6; ++i) r.st.image()[size_t(16 + i)] = uint8_t(0xA0 + i);
  Bus bus{trace, r.pf};
  ASSERT_FALSE(trace.claim());
  row_write(bus, r.st.image(), 2);
  trace.release();

  Events expected{"start"};
  sent(expected, 0x4E, "address, write");
  sent(expected, 0x00, "register: transfer mode");
  sent(expected, 0x02, "mode: write");
  expected.push_back("repeated start");
  sent(expected, 0x4E, "address, write");
  sent(expected, 0x07, "register: row address");
  sent(expected, 0x10, "row address: row 2");
  expected.push_back("repeated start");
  sent(expected, 0x4E, "address, write");
  sent(expected, 0x0A, "register: row data");
  for (int i = 0; i < 6; ++i) sent(expected, uint8_t(0xA0 + i), "row data: row 2 byte " + std::to_string(i));
  expected.push_back("stop");
  EXPECT_EQ(events(), expected);
  EXPECT_EQ(r.pager.memory()[12], 0xA0);
}

// Why a NACK after 0x4E cannot be seen on this cable: 0x4E ends with a 0
// bit, so the station holds the data line low from its eighth clock through
// the ninth, over the pager's answer. After 0x4F, a last 1 bit, it shows.
TEST(BusTraceLimits, TheAnswerTo0x4EIsUnderTheStationsLow) {
  auto status_through = [](void (*start)(Bus&), bool cradle_empty) {
    PagerRig rig;
    rig.pager.set_cradle_empty(cradle_empty);
    ProxyPort probe(rig.pager);
    std::vector<uint8_t> status;
    probe.on_write = [&](uint8_t) { status.push_back(rig.pager.read_status()); };
    Bus bus{probe, rig.pf};
    EXPECT_FALSE(rig.pager.claim());
    start(bus);
    rig.pager.release();
    return status;
  };
  EXPECT_EQ(status_through(startw, false), status_through(startw, true));
  EXPECT_NE(status_through(startr, false), status_through(startr, true));
}

TEST_F(BusTraceTest, TracingChangesNothingOnTheBus) {
  r.run([&] { getepr(r.st); });
  auto traced = r.pager.writes();

  PagerRig plain;
  plain.run([&] { getepr(plain.st); });
  ASSERT_EQ(traced.size(), plain.pager.writes().size());
  for (size_t i = 0; i < traced.size(); ++i) {
    EXPECT_EQ(traced[i].value, plain.pager.writes()[i].value) << i;
    EXPECT_EQ(traced[i].at, plain.pager.writes()[i].at) << i;
  }
  EXPECT_EQ(r.st.block, plain.st.block);
}

TEST_F(BusTraceTest, APortFailureOrRefusedClaimIsWrittenDown) {
  ProxyPort dying(r.pager);
  dying.fail_after = 100;
  BusTrace on_dying{dying, r.clock, out};
  r.pf.lpt[0] = r.st.Lpt_addr[0] = &on_dying;
  run_with_key(getepr);
  auto lines = transaction_lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "== the port failed: " + r.pager.device() + ": no such device");
  EXPECT_EQ(lines[2].rfind("== status bit 3 stuck: the data line read high", 0), 0u) << lines[2];  // a dead port reads 0
  EXPECT_EQ(lines[3].rfind("== end of transaction 1 after ", 0), 0u) << lines[3];
  faulty_bus = true;

  out.lines.clear();
  PpdevPort missing("/nonexistent/parport7");
  BusTrace on_missing{missing, r.clock, out};
  r.pf.lpt[0] = r.st.Lpt_addr[0] = &on_missing;
  run_with_key(getepr);
  EXPECT_EQ(transaction_lines(),
            std::vector<std::string>{"== /nonexistent/parport7 could not be claimed: open: No such file or directory"});
}

}  // namespace
}  // namespace qm::test
