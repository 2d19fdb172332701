// SPDX-License-Identifier: GPL-2.0-or-later
// What program shows as it runs, read off a small terminal of a given width
// that wraps and reflows its rows as tmux does: each cradle's line fitted,
// what to do under a failed one, a resize drawn over, and the JSON events'
// times and fields.
#include "cli/run_report.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

#include "support/json_value.h"

namespace qm::test {
namespace {

// A run's totals: one pager failed, its port gave out.
RunTotals failed_one() {
  RunTotals t;
  t.failed = 1;
  t.port_trouble = true;
  return t;
}

using Kind = CradleEvent::Kind;

// The rows a terminal shows of what is written to it: printable bytes, CR,
// LF, ESC[K, ESC[J and ESC[nA. A row that ran past the width goes on in the
// next (a wrap), and a resize wraps the lines again, the cursor kept where
// it was in its line.
class Terminal {
 public:
  explicit Terminal(int cols) : cols_(static_cast<size_t>(cols)) {}

  void feed(const std::string& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) {
      char c = bytes[i];
      if (c == '\x1b') {
        size_t end = bytes.find_first_of("AKJ", i);
        std::string n = bytes.substr(i + 2, end - i - 2);
        if (bytes[end] == 'A') y_ -= std::min(y_, n.empty() ? size_t{1} : std::stoul(n));
        if (bytes[end] == 'K') row().text.resize(std::min(row().text.size(), x_));
        if (bytes[end] == 'J') {
          row().text.resize(std::min(row().text.size(), x_));
          rows_.resize(y_ + 1);
        }
        i = end;
      } else if (c == '\r') {
        x_ = 0;
      } else if (c == '\n') {
        ++y_;
        x_ = 0;
        row().wrapped = false;  // a line feed ends the line above
      } else if (c != '\a') {
        if (x_ == cols_) {
          ++y_;
          x_ = 0;
          row().wrapped = true;
        }
        std::string& t = row().text;
        t.resize(std::max(t.size(), x_ + 1), ' ');
        t[x_++] = c;
      }
    }
  }

  void resize(int cols) {
    // The lines as they were written, and where the cursor is in its line.
    std::vector<std::string> lines;
    size_t at_line = 0, at = 0;
    for (size_t r = 0; r < rows_.size(); ++r) {
      if (!rows_[r].wrapped || lines.empty()) lines.emplace_back();
      if (r == y_) {
        at_line = lines.size() - 1;
        at = lines.back().size() + x_;
      }
      lines.back() += rows_[r].text;
    }
    cols_ = static_cast<size_t>(cols);
    rows_.clear();
    for (size_t l = 0; l < lines.size(); ++l) {
      const std::string& line = lines[l];
      size_t first = rows_.size();
      for (size_t from = 0; from == 0 || from < line.size(); from += cols_)
        rows_.push_back({line.substr(from, cols_), from != 0});
      if (l == at_line) {
        y_ = first + std::min(at / cols_, rows_.size() - first - 1);
        x_ = at - (y_ - first) * cols_;
      }
    }
  }

  std::vector<std::string> rows() const {
    std::vector<std::string> out;
    for (const Row& r : rows_) out.push_back(r.text);
    while (!out.empty() && out.back().empty()) out.pop_back();
    return out;
  }
  std::string text() const {
    std::string t;
    for (const std::string& r : rows()) t += r + "\n";
    return t;
  }

 private:
  struct Row {
    std::string text;
    bool wrapped = false;  // goes on from the row above
  };
  Row& row() {
    if (rows_.size() <= y_) rows_.resize(y_ + 1);
    return rows_[y_];
  }
  size_t cols_;
  std::vector<Row> rows_;
  size_t x_ = 0, y_ = 0;
};

constexpr const char* kUsbAdvice = "the adapter was unplugged: plug it in again; the pager may be half written: program it again";
constexpr const char* kUsbWhy =
    "port failed: usb:QMFT0001: USB device gone (LIBUSB_TRANSFER_NO_DEVICE) (the adapter was unplugged: plug it in "
    "again); the pager may be half written: program it again";
const CapcodePair kPair{1300010, 1900001, 0};
const CapcodePair kNext{1300011, 1900002, 0};
const std::string kPairText = "capcode 1 1300010, capcode 2 1900001";
const std::string kNextText = "capcode 1 1300011, capcode 2 1900002";

CradleEvent event(size_t cradle, const std::string& port, Kind kind, std::optional<CapcodePair> pair = std::nullopt,
                  std::string why = {}, std::string advice = {}, int row = 0) {
  CradleEvent e;
  e.cradle = cradle;
  e.port = port;
  e.kind = kind;
  e.pair = pair;
  e.why = std::move(why);
  e.advice = std::move(advice);
  e.row = row;
  e.next = kNext;
  return e;
}

// A report on a terminal (or in another style) whose width the test sets.
struct Shown {
  explicit Shown(int cols, size_t cradles = 2, RunReport::Style style = RunReport::Style::terminal)
      : columns(cols), out(std::tmpfile()), terminal(cols) {
    RunReport::Setup s;
    s.style = style;
    s.out = out;
    s.cradles = cradles;
    s.now = [] { return std::chrono::nanoseconds{0}; };
    s.columns = [this] { return columns; };
    s.wall = [] {
      LocalTime t;
      t.tm.tm_year = 127;
      t.tm.tm_mon = 0;
      t.tm.tm_mday = 2;
      t.tm.tm_hour = 3;
      t.tm.tm_min = 4;
      t.tm.tm_sec = 5;
      t.utc_offset = 3600;
      t.millisecond = 7;
      return t;
    };
    report.emplace(s);
  }
  ~Shown() { std::fclose(out); }

  // What was written since the last look, fed to the terminal.
  std::string written() {
    std::fflush(out);
    std::fseek(out, static_cast<long>(seen), SEEK_SET);
    std::string text;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;) text.append(buf, n);
    seen += text.size();
    std::fseek(out, 0, SEEK_END);
    terminal.feed(text);
    return text;
  }
  void tell(const CradleEvent& e) { report->event(e); }
  void resize(int cols) {
    written();
    columns = cols;
    terminal.resize(cols);
    report->resized();
  }
  std::vector<std::string> rows() {
    written();
    return terminal.rows();
  }

  int columns;
  std::FILE* out;
  Terminal terminal;
  size_t seen = 0;
  std::optional<RunReport> report;
};

const std::string kLongPort = "sim:/srv/pagers/desk-one/the-first-cradle.sim";

// A failure on one cradle and a pager under way on the other, 7-digit
// capcodes and a port name longer than the room for it.
void fail_one_of_two(Shown& s) {
  s.tell(event(0, "usb:QMFT0001", Kind::waiting));
  s.tell(event(1, kLongPort, Kind::waiting));
  s.tell(event(0, "usb:QMFT0001", Kind::writing, kPair, {}, {}, 3));
  s.tell(event(1, kLongPort, Kind::writing, CapcodePair{1300012, 1900003, 0}, {}, {}, 5));
  s.tell(event(0, "usb:QMFT0001", Kind::failed, kPair, kUsbWhy, kUsbAdvice));
  s.tell(event(0, "usb:QMFT0001", Kind::ended));
}

// Every row fits, the state, the capcodes and the advice are whole, and no
// row is there twice.
void expect_whole(const std::vector<std::string>& rows, int cols, const std::string& what) {
  SCOPED_TRACE(what);
  std::string all;
  for (const std::string& r : rows) {
    EXPECT_LT(r.size(), static_cast<size_t>(cols)) << r;
    all += r + "\n";
  }
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), static_cast<long>(rows.size()));
  EXPECT_EQ(rows.front().rfind("usb:QMFT0001  done; last failed: port failed", 0), 0u) << all;
  EXPECT_EQ(rows[1].rfind("    " + kPairText + ": the adapter was", 0), 0u) << all;
  // The advice read across its rows.
  std::string advice;
  for (size_t i = 1; i < rows.size() && rows[i].starts_with("    "); ++i) advice += rows[i].substr(3);
  std::istringstream words(advice);
  std::string joined;
  for (std::string w; words >> w;) joined += (joined.empty() ? "" : " ") + w;
  EXPECT_EQ(joined, kPairText + ": " + kUsbAdvice) << all;
  // The other cradle: its port cut in the middle, the bar and the capcodes whole.
  size_t other = rows.size() - 2;
  EXPECT_NE(rows[other].find("writing"), std::string::npos) << all;
  EXPECT_NE(rows[other].find("capcode 1 1300012, capcode 2 1900003"), std::string::npos) << all;
  EXPECT_TRUE(rows[other].starts_with("sim") && rows[other].find("...") != std::string::npos) << all;
  EXPECT_EQ(rows.back(), "complete 0, failed 1, 0 pagers per hour") << all;
  for (size_t i = 0; i + 1 < rows.size(); ++i) EXPECT_EQ(std::count(rows.begin(), rows.end(), rows[i]), 1) << all;
}

TEST(RunDisplay, AFailedCradleKeepsItsCapcodesAndAdviceUnderItsLineAtEachWidth) {
  for (int cols : {60, 80, 100, 132}) {
    Shown s(cols);
    fail_one_of_two(s);
    auto rows = s.rows();
    expect_whole(rows, cols, std::to_string(cols) + " columns");
    if (cols == 80) {
      EXPECT_EQ(s.terminal.text(),
                "usb:QMFT0001  done; last failed: port failed: usb:QMFT0001: USB device gone ...\n"
                "    capcode 1 1300010, capcode 2 1900001: the adapter was unplugged: plug it in\n"
                "    again; the pager may be half written: program it again\n"
                "sim:/sr...dle.sim  writing      [#####...] capcode 1 1300012, capcode 2 1900003\n"
                "complete 0, failed 1, 0 pagers per hour\n");
    }
  }
}

TEST(RunDisplay, AWaitingCradleSaysTheNextPairAndItsFailureGoesAtItsNextPager) {
  for (int cols : {60, 80}) {
    SCOPED_TRACE(cols);
    Shown s(cols, 1);
    s.tell(event(0, "usb:QMFT0001", Kind::waiting));
    s.tell(event(0, "usb:QMFT0001", Kind::writing, kPair));
    s.tell(event(0, "usb:QMFT0001", Kind::failed, kPair, "3 bytes read back differ", "take it out"));
    s.tell(event(0, "usb:QMFT0001", Kind::taken_out, kPair));
    s.tell(event(0, "usb:QMFT0001", Kind::waiting));
    auto rows = s.rows();
    ASSERT_EQ(rows.size(), 3u) << s.terminal.text();
    EXPECT_NE(rows[0].find("; next: " + kNextText), std::string::npos) << s.terminal.text();
    EXPECT_EQ(rows[1], "    " + kPairText + ": take it out");
    s.tell(event(0, "usb:QMFT0001", Kind::writing, kNext));
    rows = s.rows();
    ASSERT_EQ(rows.size(), 2u) << s.terminal.text();
    EXPECT_NE(rows[0].find("writing"), std::string::npos);
  }
  // The next pair follows the other cradles' takes on every waiting line.
  Shown s(80, 2);
  s.tell(event(0, "sim:a.sim", Kind::waiting));
  CradleEvent later = event(1, "sim:b.sim", Kind::writing, kNext);
  later.next = CapcodePair{1300012, 1900003, 0};
  s.tell(later);
  EXPECT_EQ(s.rows()[0], "sim:a.sim  waiting for a pager; next: capcode 1 1300012, capcode 2 1900003");
}

TEST(RunDisplay, BelowSixtyColumnsEachEventIsALineAsOffATerminal) {
  Shown narrow(59);
  Shown lines(59, 2, RunReport::Style::lines);
  for (Shown* s : {&narrow, &lines}) {
    fail_one_of_two(*s);
    s->report->summary(failed_one());
  }
  std::string text = narrow.written();
  EXPECT_EQ(text, lines.written());
  EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
  EXPECT_NE(text.find("usb:QMFT0001: failed: " + std::string(kUsbWhy)), std::string::npos) << text;
}

// Narrowed, the terminal wraps the rows drawn for the wider one; the next
// drawing goes back over all of them, and widened again it fills the width.
TEST(RunDisplay, AResizeIsDrawnOverInPlace) {
  Shown s(132);
  s.terminal.feed("$ qmprog program batch1 ...\n");
  s.seen = 0;
  fail_one_of_two(s);
  s.written();
  for (int cols : {100, 80, 60, 132, 59, 80}) {
    s.resize(cols);
    if (cols < RunReport::kNarrowest) continue;
    auto rows = s.rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], "$ qmprog program batch1 ...") << cols << "\n" << s.terminal.text();
    rows.erase(rows.begin());
    expect_whole(rows, cols, "resized to " + std::to_string(cols));
  }
}

TEST(RunJson, EveryEventHasItsTimeAndAFailureItsAdvice) {
  Shown s(80, 2, RunReport::Style::json);
  LogRow run;
  run[LogField::time] = "2027-01-01T17:00:00+01:00";
  run[LogField::port] = "usb:QMFT0001";
  run[LogField::capcode1] = "1300010";
  run[LogField::capcode2] = "1900001";
  s.report->half_written({run});
  fail_one_of_two(s);
  s.report->summary(failed_one());
  std::istringstream lines(s.written());
  std::vector<JsonValue> events;
  for (std::string line; std::getline(lines, line);) {
    std::string why;
    auto v = parse_json(line, why);
    ASSERT_TRUE(v) << why << ": " << line;
    EXPECT_EQ((*v)["time"].string, "2027-01-02T03:04:05.007+01:00") << line;
    events.push_back(*v);
  }
  ASSERT_EQ(events.size(), 6u);  // the rows after a transfer's first are no events of their own
  EXPECT_EQ(events[0]["event"].string, "half written");
  EXPECT_EQ(events[0]["capcode1"].number, 1300010);
  EXPECT_EQ(events[0]["capcode2"].number, 1900001);
  EXPECT_EQ(events[0]["started"].string, "2027-01-01T17:00:00+01:00");
  EXPECT_EQ(events[0]["advice"].string, "the pager then in the cradle may be half written: program it again");
  EXPECT_EQ(events[1]["event"].string, "waiting");
  EXPECT_EQ(events[1]["next_capcode1"].number, 1300011);
  EXPECT_EQ(events[1]["next_capcode2"].number, 1900002);
  EXPECT_EQ(events[3]["event"].string, "failed");
  EXPECT_EQ(events[3]["why"].string, kUsbWhy);
  EXPECT_EQ(events[3]["advice"].string, kUsbAdvice);
  EXPECT_EQ(events[5]["event"].string, "summary");
  EXPECT_EQ(events[5]["next_capcode1"].number, 1300011);
}

TEST(RunJson, TheRealTimeHasMilliseconds) {
  Shown s(80, 1, RunReport::Style::json);
  RunReport::Setup setup;
  setup.style = RunReport::Style::json;
  setup.out = s.out;
  setup.cradles = 1;
  setup.now = [] { return std::chrono::nanoseconds{0}; };
  RunReport real(setup);
  real.event(event(0, "sim:a.sim", Kind::waiting));
  std::string why;
  auto v = parse_json(s.written(), why);
  ASSERT_TRUE(v) << why;
  // 0 a digit, + a sign, anything else itself.
  const std::string shape = "0000-00-00T00:00:00.000+00:00";
  const std::string& time = (*v)["time"].string;
  bool shaped = time.size() == shape.size();
  for (size_t i = 0; shaped && i < shape.size(); ++i)
    shaped = shape[i] == '0' ? std::isdigit(static_cast<unsigned char>(time[i])) != 0
             : shape[i] == '+' ? time[i] == '+' || time[i] == '-'
                               : time[i] == shape[i];
  EXPECT_TRUE(shaped) << time;
}

TEST(RunReportText, AnInterruptedRunIsToldWithItsCapcodesAndWhatToDo) {
  LogRow run;
  run[LogField::time] = "2027-01-01T17:00:00+01:00";
  run[LogField::port] = "usb:QMFT0001";
  run[LogField::capcode1] = "1300010";
  run[LogField::capcode2] = "1900001";
  EXPECT_EQ(RunReport::half_written_text(run),
            "a programming run was interrupted at 2027-01-01T17:00:00+01:00 on usb:QMFT0001 with capcode 1 1300010, "
            "capcode 2 1900001: the pager then in the cradle may be half written: program it again");
  // A marker that could not be read says no more than that.
  EXPECT_EQ(RunReport::half_written_text(LogRow{}),
            "a programming run was interrupted at an unknown time: the pager then in the cradle may be half "
            "written: program it again");
}

}  // namespace
}  // namespace qm::test
