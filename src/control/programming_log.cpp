// SPDX-License-Identifier: GPL-2.0-or-later
#include "control/programming_log.h"

#include <utility>

#include "control/log_csv.h"
#include "control/log_record.h"
#include "link/port_message.h"

namespace qm {

ProgrammingLog::ProgrammingLog(AppendFile& file, std::string path, std::string port,
                               std::function<LocalTime()> now)
    : file_(file), path_(std::move(path)), port_(std::move(port)), now_(std::move(now)) {}

// A failed append is only noted here; after_redraw shows it once the screen has been drawn again.
void ProgrammingLog::link_done(const Station& st, LinkOperation op, LinkResult result) {
  LogRecord rec = record_of(st, op, result);
  rec.time = iso8601(now_());
  rec.port = port_;
  auto failure = file_.append(path_, csv_header(), csv_line(rec));
  // The first failure is kept until it is told. Later ones are dropped, though each run still
  // tries to append its record.
  if (failure && !told_ && !trouble_) trouble_ = std::move(failure);
}

void ProgrammingLog::after_redraw(Platform& pf) {
  if (!trouble_) return;
  // Moving the text out leaves the optional engaged, so without the reset the next redraw would
  // report again.
  std::string reason = std::move(*trouble_);
  trouble_.reset();
  told_ = true;  // before the key wait, which may never end
  report_trouble(pf, "Cannot write the programming log  !", path_, reason);
}

}  // namespace qm
