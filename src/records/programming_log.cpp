// SPDX-License-Identifier: GPL-2.0-or-later
#include "records/programming_log.h"

#include <utility>

#include "files/record_file.h"
#include "records/log_record.h"
#include "ui/trouble_message.h"

namespace qm {

namespace {

std::string records_wait(size_t n) { return n == 1 ? "1 record waits" : std::to_string(n) + " records wait"; }

// A marker's text (a header and one row) as a row in our columns.
LogRow row_of_marker(const std::string& text) {
  LogRow row(csv_columns().size());
  row[1] = "program";
  row[2] = "interrupted";
  size_t end = text.find('\n');
  if (end == std::string::npos) return row;
  auto columns = first_line_of(text) ? log_columns(*first_line_of(text)) : std::nullopt;
  auto fields = first_line_of(std::string_view(text).substr(end + 1));
  auto values = fields ? split_csv_line(*fields) : std::nullopt;
  if (!columns || !values || values->size() != columns->size()) return row;
  for (size_t i = 0; i < columns->size(); ++i) {
    for (size_t j = 0; j < csv_columns().size(); ++j)
      if (csv_columns()[j] == (*columns)[i]) row[j] = (*values)[i];
  }
  row[2] = "interrupted";
  return row;
}

}  // namespace

ProgrammingLog::ProgrammingLog(AppendFile& file, std::string path, std::function<std::string()> port,
                               std::function<LocalTime()> now, RunMarkers* markers)
    : file_(file), path_(std::move(path)), port_(std::move(port)), now_(std::move(now)), markers_(markers) {}

void ProgrammingLog::take_interrupted_runs() {
  if (!markers_) return;
  auto found = markers_->take_leftovers();
  if (found.empty()) return;
  std::string first_time;
  for (const auto& left : found) {
    LogRow row = row_of_marker(left.text);
    if (first_time.empty() || (!row[0].empty() && row[0] < first_time)) first_time = row[0];
    waiting_.push_back({std::move(row), left.name});
  }
  write_waiting();
  std::string when = first_time.empty() ? "at an unknown time" : "at " + first_time;
  interrupted_notice_ = found.size() == 1 ? when : std::to_string(found.size()) + " runs, the first " + when;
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
    trouble_ = "cannot mark the run: " + failure;
}

void ProgrammingLog::link_done(const Station& st, LinkOperation op, LinkResult result) {
  LogRecord rec = record_of(st, op, result);
  rec.time = iso8601(now_());
  rec.port = port_();
  rec.batch = batch_;
  waiting_.push_back({csv_fields(rec), std::exchange(marker_, {})});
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
  if (done.failure) trouble_ = *done.failure + ", " + records_wait(waiting_.size());
}

void ProgrammingLog::after_redraw(Platform& pf) {
  if (interrupted_notice_) {
    std::string notice = std::move(*interrupted_notice_);
    interrupted_notice_.reset();  // before the key wait, which may never end
    report_trouble(pf, "A programming run was interrupted  !", notice,
                   "the pager then in the cradle may be half written: program it again");
  }
  if (!trouble_) return;
  std::string reason = std::move(*trouble_);
  trouble_.reset();
  report_trouble(pf, "Cannot write the programming log  !", path_, reason);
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
