// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The bus trace's file, as careful as the log: it takes only a file that is
// new, empty or an earlier trace, and a regular one, opened without waiting;
// it empties it only once the station has passed every start-up check; and
// a write that fails is said once, after the operation, the station going on.

#include <optional>
#include <string>
#include <string_view>

#include "bus/bus_trace.h"
#include "platform/file_system.h"
#include "station/link_observer.h"

namespace qm {

class TraceFile : public TraceWriter, public LinkObserver {
 public:
  TraceFile(FileSystem& fs, std::string path);
  // A file made by open() and never begun goes again.
  ~TraceFile() override;
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;

  // The start-up check: nothing when the file can take the trace, else why
  // not. Makes a missing file; empties nothing.
  std::optional<std::string> open();
  // Empties the file: called once every start-up check has passed.
  void begin();

  void line(std::string_view text) override;
  void flush() override;  // writes the lines gathered since the last one

  // The trace's own trouble is all it tells; the outcomes are the log's.
  void link_done(const Station&, LinkOperation, LinkResult) override {}
  std::optional<Trouble> next_trouble() override;

 private:
  FileSystem& fs_;
  std::string path_;
  int fd_ = -1;
  bool made_ = false;  // by open(), until begin()
  bool begun_ = false;
  std::string pending_;
  std::optional<std::string> trouble_;  // the first failure, until it is told
  bool told_ = false;
};

}  // namespace qm
