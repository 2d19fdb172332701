// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What a production run tells as it goes: on a terminal one line per cradle
// fitted to the terminal's width and kept up to date, what to do under a
// failed cradle, and a summary line under them; elsewhere, and on a
// terminal too narrow for that, one line per event; or one JSON object per
// line for scripts.

#include <chrono>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/host/wall_clock.h"
#include "production/production_run.h"
#include "records/log_csv.h"

namespace qm {

class RunReport : public RunEvents {
 public:
  enum class Style { terminal, lines, json };
  // Narrower than this, a terminal gets one line per event.
  static constexpr int kNarrowest = 60;

  struct Setup {
    Style style = Style::lines;
    std::FILE* out = nullptr;
    std::FILE* bell = nullptr;  // when given, a BEL for every pager's end
    size_t cradles = 0;
    std::function<std::chrono::nanoseconds()> now;  // the run's clock
    std::function<int()> columns;                   // the terminal's width now; unset: 80
    std::function<LocalTime()> wall;                // the time on JSON events; unset: the local time
  };
  explicit RunReport(Setup setup);

  void event(const CradleEvent& e) override;
  // The last line: the totals and the pagers per hour.
  void summary(const RunTotals& totals);
  // The terminal's width changed: the cradles' lines are drawn again to fit.
  void resized();
  // Runs found interrupted at the start, as JSON events; nothing in the other styles.
  void half_written(const std::vector<LogRow>& runs);

  // Each failure of the run, with its port, its capcodes and what to do; and
  // each cradle that could not go on.
  std::vector<std::string> failures() const;
  // The pair the next pager would get, as the last event told it.
  std::optional<CapcodePair> next() const;

  // The words of an event, for the lines.
  static std::string text_of(const CradleEvent& e);
  // An interrupted run found at the start, in words, with what to do.
  static std::string half_written_text(const LogRow& run);

 private:
  struct Cradle {
    std::string port;
    CradleEvent shown;      // the event the line shows
    std::optional<CradleEvent> last;  // the last result
    std::string detail;     // what to do about a failure, until the next pager
  };
  void draw();
  void write_line(const CradleEvent& e);
  void write_json(const CradleEvent& e);
  int columns() const;
  std::string time_now() const;
  std::string summary_text(long complete, long failed) const;
  long per_hour(long complete) const;  // rounded
  void write(const std::string& text);

  Setup s_;
  std::chrono::nanoseconds start_;
  mutable std::mutex lock_;
  std::vector<Cradle> cradles_;
  std::optional<CapcodePair> next_;
  std::vector<std::string> failures_;
  long complete_ = 0, failed_ = 0;
  std::optional<RunTotals> totals_;  // once the run is over
  std::vector<size_t> drawn_;  // the length of each row last drawn; empty: nothing drawn above
};

}  // namespace qm
