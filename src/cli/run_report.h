// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// What a production run tells as it goes: on a terminal one line per cradle
// kept up to date and a summary line under them; elsewhere one line per
// event; or one JSON object per line for scripts.

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "production/production_run.h"

namespace qm {

class RunReport : public RunEvents {
 public:
  enum class Style { terminal, lines, json };
  // bell, when given, gets a BEL for every pager's end. now: the run's clock.
  RunReport(Style style, std::FILE* out, std::FILE* bell, size_t cradles,
            std::function<std::chrono::nanoseconds()> now);

  void event(const CradleEvent& e) override;
  // The last line: the totals and the pagers per hour.
  void summary(const RunTotals& totals);

  // The words of an event, for the lines and the terminal.
  static std::string text_of(const CradleEvent& e);

 private:
  void draw();
  std::string summary_text(long complete, long failed) const;
  long per_hour(long complete) const;  // rounded
  void write(const std::string& text);

  Style style_;
  std::FILE* out_;
  std::FILE* bell_;
  std::function<std::chrono::nanoseconds()> now_;
  std::chrono::nanoseconds start_;
  std::vector<std::string> lines_;
  std::vector<std::string> last_;  // each cradle's last result
  std::vector<std::string> ports_;
  std::vector<CradleEvent::Kind> shown_;  // the kind of each cradle's line
  long complete_ = 0, failed_ = 0;
  bool drawn_ = false;
};

}  // namespace qm
