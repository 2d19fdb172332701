// SPDX-License-Identifier: GPL-2.0-or-later
#include "records/programming_log.h"

#include <charconv>
#include <utility>

#include "files/record_file.h"
#include "records/csv_rows.h"
#include "records/log_record.h"

namespace qm {

namespace {

std::string records_wait(size_t n) { return n == 1 ? "1 record waits" : std::to_string(n) + " records wait"; }

struct MarkedRun {
  LogRow row;
  bool finished = false;  // the run's own record, not an interrupted one
};

// A marker's text (a header, the interrupted record, and the run's own
// record once it ended) as a row.
MarkedRun run_of_marker(const std::string& text) {
  MarkedRun run;
  run.row[LogField::operation] = operation_text(LinkOperation::program);
  run.row[LogField::result] = result_text(LinkResult::interrupted);
  std::vector<CsvRow> rows = csv_rows(text);
  auto columns = rows.empty() ? std::nullopt : log_columns_of(rows[0].fields);
  if (!columns || rows.size() < 2) return run;
  auto last = log_row_of(*columns, (rows.size() >= 3 ? rows[2] : rows[1]).fields);
  if (!last) return run;
  run.row = std::move(*last);
  run.finished = rows.size() >= 3;
  if (!run.finished) run.row[LogField::result] = result_text(LinkResult::interrupted);
  return run;
}

}  // namespace

ProgrammingLog::ProgrammingLog(AppendFile& file, std::string path, std::function<std::string()> port,
                               std::function<LocalTime()> now, RunMarkers* markers)
    : file_(file), path_(std::move(path)), port_(std::move(port)), now_(std::move(now)), markers_(markers) {}

std::vector<LogRow> ProgrammingLog::take_interrupted_runs() {
  if (!markers_) return {};
  if (std::exchange(taken_, true)) return {};
  auto found = markers_->take_leftovers();
  std::string first_time;
  std::vector<LogRow> runs;
  for (const auto& left : found) {
    MarkedRun run = run_of_marker(left.text);
    if (run.finished) {
      // The run ended and its record was due: in the log already (the
      // station died before removing the marker), or still to be written.
      if (in_log_ && in_log_(run.row)) {
        markers_->remove(left.name);
        continue;
      }
    } else {
      runs.push_back(run.row);
      const std::string& time = run.row[LogField::time];
      if (first_time.empty() || (!time.empty() && time < first_time)) first_time = time;
    }
    waiting_.push_back({std::move(run.row), left.name});
  }
  write_waiting();
  if (runs.empty()) return runs;
  std::string when = first_time.empty() ? "at an unknown time" : "at " + first_time;
  interrupted_notice_ = runs.size() == 1 ? when : std::to_string(runs.size()) + " runs, the first " + when;
  return runs;
}

std::vector<uint32_t> ProgrammingLog::capcodes1_of(const std::vector<LogRow>& runs) {
  std::vector<uint32_t> capcodes;
  for (const LogRow& run : runs) {
    const std::string& c1 = run[LogField::capcode1];
    uint32_t v = 0;
    auto [end, ec] = std::from_chars(c1.data(), c1.data() + c1.size(), v);
    if (!c1.empty() && ec == std::errc() && end == c1.data() + c1.size()) capcodes.push_back(v);
  }
  return capcodes;
}

void ProgrammingLog::programming_starts(const Station& st) {
  if (!markers_) return;
  LogRecord rec = record_of(st, LinkOperation::program, LinkResult::interrupted);
  rec.time = iso8601(now_());
  rec.port = port_();
  rec.batch = batch_;
  std::string failure;
  if (auto name = markers_->mark(csv_header() + csv_line(rec), failure))
    marker_ = *name;
  else
    mark_failure_ = failure;
}

void ProgrammingLog::link_done(const Station& st, LinkOperation op, LinkResult result) {
  LogRecord rec = record_of(st, op, result);
  rec.time = iso8601(now_());
  rec.port = port_();
  rec.batch = batch_;
  LogRow row = log_row(rec);
  // The marker says which record ends its run, so that a start finding
  // it in the log knows the run was not cut short.
  if (!marker_.empty()) {
    if (auto failure = markers_->add(marker_, csv_line(row, station_columns())))
      mark_failure_ = *failure;
  }
  waiting_.push_back({std::move(row), std::exchange(marker_, {})});
  write_waiting();
}

void ProgrammingLog::write_waiting() {
  if (waiting_.empty()) return;
  Appended done = file_.append(path_, csv_header(), [&](std::string_view first_line) {
    auto columns = log_columns(first_line);
    std::optional<std::vector<std::string>> lines;
    if (!columns) return lines;
    columns_ = *columns;
    lines.emplace();
    for (const Waiting& w : waiting_) lines->push_back(csv_line(w.row, *columns));
    return lines;
  });
  for (size_t i = 0; i < done.records; ++i) {
    if (markers_ && !waiting_.front().marker.empty()) markers_->remove(waiting_.front().marker);
    waiting_.pop_front();
  }
  if (done.failure) log_failure_ = *done.failure + ", " + records_wait(waiting_.size());
  if (waiting_told_) waiting_told_(waiting_note());
}

std::optional<Trouble> ProgrammingLog::next_trouble() {
  // Taken only once the agent is logged in, to be told: a start that ends
  // at the login leaves the markers for the next.
  take_interrupted_runs();
  if (batch_dropped_) {
    batch_dropped_ = false;
    return Trouble{"The batch label is not written  !", path_,
                           "this log has no batch column: start a new log, or see README", ""};
  }
  if (interrupted_notice_) {
    std::string notice = std::move(*interrupted_notice_);
    interrupted_notice_.reset();  // before the key wait, which may never end
    return Trouble{"A programming run was interrupted  !", std::move(notice),
                           "the pager then in the cradle may be half written: program it again", ""};
  }
  if (!log_failure_ && !mark_failure_) return std::nullopt;
  // Both said when both failed (a full disk): the log's own trouble first.
  std::string reason = log_failure_ ? *log_failure_ + (mark_failure_ ? ", and the run was not marked" : "")
                                    : "cannot mark the run: " + *mark_failure_;
  log_failure_.reset();
  mark_failure_.reset();
  return Trouble{"Cannot write the programming log  !", path_, std::move(reason), ""};
}

std::vector<std::string> ProgrammingLog::waiting_lines() const {
  std::vector<std::string> lines;
  for (const Waiting& w : waiting_) lines.push_back(csv_line(w.row, columns_));
  return lines;
}

std::string ProgrammingLog::waiting_note() const {
  if (waiting_.empty()) return "";
  std::string note = "qmprog: " + records_wait(waiting_.size()) + " for the programming log " + path_ +
                     ", which could not be written; add " + (waiting_.size() == 1 ? "it" : "them") + " to it:\n";
  for (const std::string& line : waiting_lines()) note += line.substr(0, line.size() - 2) + "\n";
  return note;
}

}  // namespace qm
