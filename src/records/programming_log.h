// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The programming log: one CSV record per read, verify and programming run,
// appended to a file, so that a dealer knows afterwards which capcodes went
// into which pager.

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files/record_file.h"
#include "platform/host/wall_clock.h"
#include "records/log_csv.h"
#include "records/run_marker.h"
#include "station/link_observer.h"

namespace qm {

class ProgrammingLog : public LinkObserver {
 public:
  // port names the cradle's port in each record as it is written: the
  // port's device(). With markers, every programming run is marked while
  // it runs.
  ProgrammingLog(AppendFile& file, std::string path, std::function<std::string()> port,
                 std::function<LocalTime()> now = local_time_now, RunMarkers* markers = nullptr);
  // A port whose name never changes.
  ProgrammingLog(AppendFile& file, std::string path, std::string port,
                 std::function<LocalTime()> now = local_time_now, RunMarkers* markers = nullptr)
      : ProgrammingLog(file, std::move(path), [port = std::move(port)] { return port; }, std::move(now), markers) {}

  // The label that goes on every record of the run.
  void set_batch(std::string batch) { batch_ = std::move(batch); }
  // The log's header has no batch column: the agent is told once that the
  // label is not written.
  void tell_batch_dropped() { batch_dropped_ = !batch_.empty(); }
  // Whether the log holds a row (for a marker whose run ended and whose
  // record may or may not have gone in).
  void set_log_lookup(std::function<bool(const LogRow&)> in_log) { in_log_ = std::move(in_log); }
  // Told the waiting note (waiting_note()) each time the records waiting change.
  void set_waiting_told(std::function<void(const std::string&)> told) { waiting_told_ = std::move(told); }

  // Each run a station did not live to finish becomes a record
  // (interrupted), and the agent is told once; a run that ended but whose
  // record never went in gets that record. Once, at the first redraw after
  // the login, or earlier by a call. Returns the interrupted runs found
  // (their records), for a caller with no screen to tell them on.
  std::vector<LogRow> take_interrupted_runs();
  // Their capcodes 1, for a registry that still has them reserved.
  static std::vector<uint32_t> capcodes1_of(const std::vector<LogRow>& runs);

  void programming_starts(const Station& st) override;
  void link_done(const Station& st, LinkOperation op, LinkResult result) override;
  // What needs saying, each time once: runs found interrupted, and each
  // record that could not be written (the station goes on).
  std::optional<Trouble> next_trouble() override;

  // Records not yet in the log, as lines for it; empty when none wait.
  std::vector<std::string> waiting_lines() const;
  // For standard error as the station ends: the waiting records, to be
  // added to the log by hand. Empty when none wait.
  std::string waiting_note() const;

 private:
  struct Waiting {
    LogRow row;
    std::string marker;  // removed once the row is in the log
  };
  void write_waiting();

  AppendFile& file_;
  std::string path_;
  std::function<std::string()> port_;
  std::function<LocalTime()> now_;
  RunMarkers* markers_;
  std::string batch_;
  std::string marker_;  // of the programming run under way
  std::deque<Waiting> waiting_;
  LogColumns columns_ = station_columns();  // the log's own, once seen
  std::optional<std::string> log_failure_;            // the last failure, until it is told
  std::optional<std::string> mark_failure_;           // the same for the run's marker
  bool taken_ = false;                                // the leftover markers looked at
  bool batch_dropped_ = false;                        // until told
  std::function<bool(const LogRow&)> in_log_;
  std::function<void(const std::string&)> waiting_told_;
  std::optional<std::string> interrupted_notice_;     // the runs found, until told
};

}  // namespace qm
