// SPDX-License-Identifier: GPL-2.0-or-later
#include "cli/run_report.h"

#include <algorithm>

#include "ui/values/value_json.h"

namespace qm {

namespace {

using Kind = CradleEvent::Kind;

constexpr int kRows = 8;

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

std::string bar(int rows_done) {
  return "[" + std::string(static_cast<size_t>(rows_done), '#') + std::string(static_cast<size_t>(kRows - rows_done), '.') +
         "]";
}

// Only the first row of a transfer is an event of its own off a terminal.
bool worth_a_line(const CradleEvent& e) {
  return !((e.kind == Kind::writing || e.kind == Kind::reading_back) && e.row != 0);
}

}  // namespace

RunReport::RunReport(Style style, std::FILE* out, std::FILE* bell, size_t cradles,
                     std::function<std::chrono::nanoseconds()> now)
    : style_(style), out_(out), bell_(bell), now_(std::move(now)), start_(now_()), lines_(cradles), last_(cradles), ports_(cradles),
      shown_(cradles, Kind::waiting) {}

std::string RunReport::text_of(const CradleEvent& e) {
  switch (e.kind) {
    case Kind::waiting: return "waiting for a pager" + (e.why.empty() ? "" : " (" + e.why + ")");
    case Kind::writing: return "writing      " + bar(e.row) + " " + (e.pair ? pair_text(*e.pair) : "");
    case Kind::reading_back: return "reading back " + bar(e.row) + " " + (e.pair ? pair_text(*e.pair) : "");
    case Kind::complete: return "complete: " + (e.pair ? pair_text(*e.pair) : "");
    case Kind::failed:
      return "failed: " + e.why + (e.pair ? " (" + pair_text(*e.pair) + " go to the next pager)" : "");
    case Kind::taken_out: return "taken out";
    case Kind::refused: return "stopped: " + e.why;
    case Kind::port_trouble: return "cannot go on: " + e.why;
    case Kind::ended: return e.why.empty() ? "done" : "done: " + e.why;
  }
  return "";
}

long RunReport::per_hour(long complete) const {
  return static_cast<long>(pagers_per_hour(complete, now_() - start_) + 0.5);
}

std::string RunReport::summary_text(long complete, long failed) const {
  return "complete " + std::to_string(complete) + ", failed " + std::to_string(failed) + ", " +
         std::to_string(per_hour(complete)) + " pagers per hour";
}

void RunReport::write(const std::string& text) {
  std::fputs(text.c_str(), out_);
  std::fflush(out_);
}

void RunReport::draw() {
  std::string text;
  if (drawn_) text += "\x1b[" + std::to_string(lines_.size() + 1) + "A";
  // A line that wrapped would throw the cursor's count off: each fits 80 columns.
  auto fitted = [](std::string line) { return line.size() > 79 ? line.substr(0, 76) + "..." : line; };
  for (size_t i = 0; i < lines_.size(); ++i) text += "\r\x1b[K" + fitted(ports_[i] + "  " + lines_[i]) + "\n";
  text += "\r\x1b[K" + summary_text(complete_, failed_) + "\n";
  drawn_ = true;
  write(text);
}

void RunReport::event(const CradleEvent& e) {
  if (e.cradle < ports_.size()) ports_[e.cradle] = e.port;
  if (e.kind == Kind::complete) ++complete_;
  if (e.kind == Kind::failed) ++failed_;
  if (bell_ && (e.kind == Kind::complete || e.kind == Kind::failed)) {
    std::fputc('\a', bell_);
    std::fflush(bell_);
  }
  switch (style_) {
    case Style::terminal: {
      if (e.cradle >= lines_.size()) return;
      std::string& line = lines_[e.cradle];
      std::string& last = last_[e.cradle];
      std::string after = last.empty() ? "" : "; last " + last;
      switch (e.kind) {
        case Kind::taken_out: return;
        case Kind::waiting: line = text_of(e) + after; break;
        case Kind::ended:
          // A stop or the port's trouble stays in sight.
          if (shown_[e.cradle] != Kind::refused && shown_[e.cradle] != Kind::port_trouble) line = text_of(e) + after;
          break;
        default:
          line = text_of(e);
          shown_[e.cradle] = e.kind;
          if (e.kind == Kind::complete || e.kind == Kind::failed) last = line;
      }
      draw();
      return;
    }
    case Style::lines:
      if (!worth_a_line(e)) return;
      write(e.port + ": " + text_of(e) + "\n");
      return;
    case Style::json: {
      if (!worth_a_line(e)) return;
      std::string j = "{\"event\": " + json_string(name_of(e.kind)) + ", \"cradle\": " + std::to_string(e.cradle + 1) +
                      ", \"port\": " + json_string(e.port);
      if (e.pair)
        j += ", \"capcode1\": " + std::to_string(e.pair->capcode1) + ", \"capcode2\": " +
             std::to_string(e.pair->capcode2);
      if (!e.why.empty()) j += ", \"why\": " + json_string(e.why);
      write(j + "}\n");
      return;
    }
  }
}

void RunReport::summary(const RunTotals& totals) {
  switch (style_) {
    case Style::terminal:
      complete_ = totals.complete;
      failed_ = totals.failed;
      draw();
      return;
    case Style::lines:
      write(summary_text(totals.complete, totals.failed) + "\n");
      return;
    case Style::json:
      write("{\"event\": \"summary\", \"complete\": " + std::to_string(totals.complete) + ", \"failed\": " +
            std::to_string(totals.failed) + ", \"pagers_per_hour\": " + std::to_string(per_hour(totals.complete)) +
            "}\n");
      return;
  }
}

}  // namespace qm
