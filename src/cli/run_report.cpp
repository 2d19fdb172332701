// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/run_report.h"

#include <algorithm>
#include <sstream>

#include "ui/values/value_json.h"

namespace qm {

namespace {

using Kind = CradleEvent::Kind;

constexpr int kRows = 8;
constexpr size_t kIndent = 4;      // of the lines under a cradle's
constexpr size_t kShortPort = 16;  // a long port name is cut to this first
constexpr size_t kShortestPort = 6;
constexpr const char* kHalfWrittenAdvice = "the pager then in the cradle may be half written: program it again";

// These words are the "event" values of the JSON lines, so a script that reads them depends on the
// spelling.
const char* name_of(Kind k) {
  switch (k) {
    case Kind::waiting: return "waiting";
    case Kind::writing: return "writing";
    case Kind::reading_back: return "reading back";
    case Kind::complete: return "complete";
    case Kind::failed: return "failed";
    case Kind::taken_out: return "taken out";
    case Kind::refused: return "refused";
    case Kind::port_trouble: return "port trouble";
    case Kind::ended: return "ended";
  }
  return "";
}

std::string pair_text(const CapcodePair& p) {
  return "capcode 1 " + std::to_string(p.capcode1) + ", capcode 2 " + std::to_string(p.capcode2);
}

// rows_done must lie in 0..kRows: 3 gives "[###.....]", while 9 would make the second count
// negative, a huge size_t, and std::string would throw.
std::string bar(int rows_done) {
  return "[" + std::string(static_cast<size_t>(rows_done), '#') + std::string(static_cast<size_t>(kRows - rows_done), '.') +
         "]";
}

// Only the first row of a transfer is an event of its own off a terminal.
bool worth_a_line(const CradleEvent& e) {
  return !((e.kind == Kind::writing || e.kind == Kind::reading_back) && e.row != 0);
}

// A piece of a cradle's line, and what it may lose when the line is too long.
struct Piece {
  // In the order they give way: drop, then the shorter words, then cut, then drop_late.
  enum Give { keep, drop, cut, drop_late };
  std::string text;
  Give give = keep;
  std::string shorter = {};  // the same said shorter, when there is room for no more
};

std::string middle_cut(const std::string& s, size_t n) {
  if (s.size() <= n) return s;
  if (n < 5) return s.substr(0, n);
  size_t kept = n - 3;
  return s.substr(0, (kept + 1) / 2) + "..." + s.substr(s.size() - kept / 2);
}

std::string end_cut(const std::string& s, size_t n) {
  if (s.size() <= n) return s;
  return n < 4 ? "" : s.substr(0, n - 3) + "...";
}

struct Fitted {
  std::string text;
  bool cut = false;  // a piece that may be cut was
};

// port and pieces in at most width characters: what may go goes first, then
// the port's middle, then the words at the end of a cut piece; the
// capcodes and the state never, unless nothing else is left.
Fitted fit_line(std::string port, std::vector<Piece> pieces, size_t width) {
  auto length = [&] {
    size_t n = port.size() + 2;
    for (const Piece& p : pieces) n += p.text.size();
    return n;
  };
  auto excess = [&] { return length() > width ? length() - width : 0; };
  auto give = [&](Piece::Give g) {
    for (size_t i = pieces.size(); i-- > 0 && excess() > 0;)
      if (pieces[i].give == g) pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(i));
  };
  auto shorten_port = [&](size_t shortest) {
    if (excess() > 0 && port.size() > shortest)
      port = middle_cut(port, std::max(shortest, port.size() - std::min(excess(), port.size())));
  };
  Fitted out;
  give(Piece::drop);
  shorten_port(kShortPort);
  for (Piece& p : pieces)
    if (excess() > 0 && !p.shorter.empty()) p.text = p.shorter;
  for (size_t i = pieces.size(); i-- > 0 && excess() > 0;) {
    if (pieces[i].give != Piece::cut) continue;
    std::string& t = pieces[i].text;
    t = end_cut(t, t.size() - std::min(excess(), t.size()));
    out.cut = true;
  }
  give(Piece::drop_late);
  shorten_port(kShortestPort);
  out.text = port + "  ";
  for (const Piece& p : pieces) out.text += p.text;
  if (out.text.size() > width) out.text.resize(width);
  return out;
}

// words after an indent, in lines of at most width characters; a word
// longer than a line is split.
std::vector<std::string> wrapped(const std::vector<std::string>& words, size_t width) {
  std::vector<std::string> lines;
  const std::string indent(kIndent, ' ');
  size_t room = width > kIndent + 8 ? width - kIndent : 8;
  std::string line;
  auto put = [&](std::string word) {
    while (word.size() > room) {
      if (!line.empty()) lines.push_back(indent + std::exchange(line, {}));
      lines.push_back(indent + word.substr(0, room));
      word.erase(0, room);
    }
    if (!line.empty() && line.size() + 1 + word.size() > room) lines.push_back(indent + std::exchange(line, {}));
    line += (line.empty() ? "" : " ") + word;
  };
  for (const std::string& w : words)
    if (!w.empty()) put(w);
  if (!line.empty()) lines.push_back(indent + line);
  return lines;
}

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

std::string with_milliseconds(LocalTime t) {
  t.millisecond = std::clamp(t.millisecond, 0, 999);  // a clock to the second reads .000
  return iso8601(t);
}

std::string json_number_or_null(const std::string& digits) {
  bool number = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
  return number ? digits : "null";
}

}  // namespace

RunReport::RunReport(Setup setup) : s_(std::move(setup)), start_(s_.now()), cradles_(s_.cradles) {}

std::string RunReport::text_of(const CradleEvent& e) {
  switch (e.kind) {
    case Kind::waiting: return "waiting for a pager" + (e.why.empty() ? "" : " (" + e.why + ")");
    case Kind::writing: return "writing      " + bar(e.row) + " " + (e.pair ? pair_text(*e.pair) : "");
    case Kind::reading_back: return "reading back " + bar(e.row) + " " + (e.pair ? pair_text(*e.pair) : "");
    case Kind::complete: return "complete: " + (e.pair ? pair_text(*e.pair) : "");
    case Kind::failed:
      return "failed: " + e.why + (e.pair ? " (" + pair_text(*e.pair) + ")" : "");
    case Kind::taken_out: return "taken out";
    case Kind::refused: return "stopped: " + e.why;
    case Kind::port_trouble: return "cannot go on: " + e.why;
    case Kind::ended: return e.why.empty() ? "done" : "done: " + e.why;
  }
  return "";
}

std::string RunReport::half_written_text(const LogRow& run) {
  const std::string& time = run[LogField::time];
  const std::string& port = run[LogField::port];
  std::string text = "a programming run was interrupted " + (time.empty() ? "at an unknown time" : "at " + time);
  if (!port.empty()) text += " on " + port;
  if (!run[LogField::capcode1].empty())
    text += " with capcode 1 " + run[LogField::capcode1] + ", capcode 2 " + run[LogField::capcode2];
  return text + ": " + kHalfWrittenAdvice;
}

int RunReport::columns() const { return s_.columns ? s_.columns() : 80; }

std::string RunReport::time_now() const { return with_milliseconds(s_.wall ? s_.wall() : local_time_now()); }

long RunReport::per_hour(long complete) const {
  return static_cast<long>(pagers_per_hour(complete, s_.now() - start_) + 0.5);
}

std::string RunReport::summary_text(long complete, long failed) const {
  return "complete " + std::to_string(complete) + ", failed " + std::to_string(failed) + ", " +
         std::to_string(per_hour(complete)) + " pagers per hour";
}

void RunReport::write(const std::string& text) {
  std::fputs(text.c_str(), s_.out);
  std::fflush(s_.out);
}

void RunReport::draw() {
  const int cols = columns();
  const auto width = static_cast<size_t>(cols - 1);  // the last column left alone: nothing wraps
  std::vector<std::string> rows;
  for (const Cradle& c : cradles_) {
    const CradleEvent& e = c.shown;
    std::vector<Piece> pieces;
    // A failure's words may be cut: its capcodes are in full under it.
    auto last = [&] {
      if (!c.last) return;
      if (c.last->kind == Kind::failed) {
        pieces.push_back({"; last failed", Piece::drop_late});
        pieces.push_back({": " + c.last->why, Piece::cut});
      } else {
        pieces.push_back({"; last " + text_of(*c.last), Piece::drop});
      }
    };
    std::string detail = c.detail;
    switch (e.kind) {
      case Kind::waiting:
        pieces.push_back({"waiting for a pager", Piece::keep, "waiting"});
        if (next_) pieces.push_back({"; next: " + pair_text(*next_)});
        last();
        break;
      case Kind::writing:
      case Kind::reading_back:
        pieces.push_back({e.kind == Kind::writing ? "writing     " : "reading back"});
        pieces.push_back({" " + bar(e.row), Piece::drop_late});
        if (e.pair) pieces.push_back({" " + pair_text(*e.pair)});
        break;
      case Kind::complete: pieces.push_back({text_of(e)}); break;
      case Kind::failed:
      case Kind::refused:
      case Kind::port_trouble: {
        std::string head = text_of(e);
        size_t colon = head.find(':');
        pieces.push_back({head.substr(0, colon)});
        pieces.push_back({": " + e.why, Piece::cut});
        break;
      }
      case Kind::ended:
        pieces.push_back({"done"});
        last();
        break;
      case Kind::taken_out: break;
    }
    Fitted line = fit_line(c.port, std::move(pieces), width);
    rows.push_back(line.text);
    // What was cut off a stop or a port's trouble is said in full under it.
    if (detail.empty() && e.kind == Kind::port_trouble) detail = !e.advice.empty() ? e.advice : line.cut ? e.why : "";
    if (detail.empty() && e.kind == Kind::refused && line.cut) detail = e.why;
    if (!detail.empty()) {
      // The capcodes stay whole on one line.
      std::vector<std::string> words;
      size_t colon = c.detail.empty() ? std::string::npos : detail.find(": ");
      if (colon != std::string::npos) {
        words.push_back(detail.substr(0, colon + 1));
        detail.erase(0, colon + 2);
      }
      for (std::string& w : words_of(detail)) words.push_back(std::move(w));
      for (std::string& r : wrapped(words, width)) rows.push_back(std::move(r));
    }
  }
  long complete = totals_ ? totals_->complete : complete_;
  long failed = totals_ ? totals_->failed : failed_;
  rows.push_back(end_cut(summary_text(complete, failed), width));

  std::string text;
  if (!drawn_.empty()) {
    // Rows the terminal has wrapped since, as it narrowed, are gone over too.
    size_t up = 0;
    for (size_t n : drawn_) up += std::max<size_t>(1, (n + static_cast<size_t>(cols) - 1) / static_cast<size_t>(cols));
    text += "\x1b[" + std::to_string(up) + "A";
  }
  drawn_.clear();
  for (const std::string& r : rows) {
    text += "\r\x1b[K" + r + "\n";
    drawn_.push_back(r.size());
  }
  text += "\x1b[J";  // rows a shorter drawing no longer covers
  write(text);
}

void RunReport::write_line(const CradleEvent& e) {
  if (!worth_a_line(e)) return;
  write(e.port + ": " + text_of(e) + "\n");
}

void RunReport::write_json(const CradleEvent& e) {
  if (!worth_a_line(e)) return;
  std::string j = "{\"event\": " + json_string(name_of(e.kind)) + ", \"time\": " + json_string(time_now()) +
                  ", \"cradle\": " + std::to_string(e.cradle + 1) + ", \"port\": " + json_string(e.port);
  if (e.pair)
    j += ", \"capcode1\": " + std::to_string(e.pair->capcode1) + ", \"capcode2\": " + std::to_string(e.pair->capcode2);
  if (!e.why.empty()) j += ", \"why\": " + json_string(e.why);
  if (!e.advice.empty()) j += ", \"advice\": " + json_string(e.advice);
  if (e.kind == Kind::waiting && e.next)
    j += ", \"next_capcode1\": " + std::to_string(e.next->capcode1) + ", \"next_capcode2\": " +
         std::to_string(e.next->capcode2);
  write(j + "}\n");
}

void RunReport::event(const CradleEvent& e) {
  std::lock_guard hold(lock_);
  if (e.next) next_ = e.next;
  if (e.kind == Kind::complete) ++complete_;
  if (e.kind == Kind::failed) {
    ++failed_;
    failures_.push_back(e.port + " failed" + (e.pair ? " with " + pair_text(*e.pair) : "") + ": " +
                        (e.advice.empty() ? e.why : e.advice));
  }
  if (e.kind == Kind::port_trouble) failures_.push_back(e.port + " cannot go on: " + e.why);
  if (s_.bell && (e.kind == Kind::complete || e.kind == Kind::failed)) {
    std::fputc('\a', s_.bell);
    std::fflush(s_.bell);
  }
  switch (s_.style) {
    case Style::terminal: {
      if (e.cradle >= cradles_.size()) return;
      Cradle& c = cradles_[e.cradle];
      c.port = e.port;
      Kind before = c.shown.kind;
      switch (e.kind) {
        case Kind::taken_out: break;
        case Kind::ended:
          // A stop or the port's trouble stays in sight.
          if (before != Kind::refused && before != Kind::port_trouble) c.shown = e;
          break;
        default:
          c.shown = e;
          if (e.kind == Kind::writing) c.detail.clear();  // the cradle's next pager
          if (e.kind == Kind::complete || e.kind == Kind::failed) c.last = e;
          if (e.kind == Kind::failed && e.pair)
            c.detail = pair_text(*e.pair) + ": " + (e.advice.empty() ? e.why : e.advice);
      }
      if (columns() < kNarrowest) {
        drawn_.clear();  // a wider terminal later starts its lines below these
        write_line(e);
        return;
      }
      if (e.kind != Kind::taken_out) draw();
      return;
    }
    case Style::lines: write_line(e); return;
    case Style::json: write_json(e); return;
  }
}

void RunReport::resized() {
  std::lock_guard hold(lock_);
  if (s_.style == Style::terminal && columns() >= kNarrowest && !drawn_.empty()) draw();
}

void RunReport::half_written(const std::vector<LogRow>& runs) {
  std::lock_guard hold(lock_);
  if (s_.style != Style::json) return;
  for (const LogRow& run : runs) {
    std::string j = "{\"event\": \"half written\", \"time\": " + json_string(time_now()) +
                    ", \"port\": " + json_string(run[LogField::port]) +
                    ", \"capcode1\": " + json_number_or_null(run[LogField::capcode1]) +
                    ", \"capcode2\": " + json_number_or_null(run[LogField::capcode2]) +
                    ", \"started\": " + json_string(run[LogField::time]) +
                    ", \"advice\": " + json_string(kHalfWrittenAdvice) + "}\n";
    write(j);
  }
}

std::vector<std::string> RunReport::failures() const {
  std::lock_guard hold(lock_);
  return failures_;
}

std::optional<CapcodePair> RunReport::next() const {
  std::lock_guard hold(lock_);
  return next_;
}

void RunReport::summary(const RunTotals& totals) {
  std::lock_guard hold(lock_);
  totals_ = totals;
  switch (s_.style) {
    case Style::terminal:
      if (columns() >= kNarrowest) {
        draw();
        return;
      }
      [[fallthrough]];
    case Style::lines:
      write(summary_text(totals.complete, totals.failed) + "\n");
      return;
    case Style::json: {
      std::string j = "{\"event\": \"summary\", \"time\": " + json_string(time_now()) +
                      ", \"complete\": " + std::to_string(totals.complete) + ", \"failed\": " +
                      std::to_string(totals.failed) + ", \"pagers_per_hour\": " +
                      std::to_string(per_hour(totals.complete));
      if (next_)
        j += ", \"next_capcode1\": " + std::to_string(next_->capcode1) + ", \"next_capcode2\": " +
             std::to_string(next_->capcode2);
      write(j + "}\n");
      return;
    }
  }
}

}  // namespace qm
