// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A programming run under way is marked by a small file beside the log, so
// that a run the process did not live to finish (killed, a crash, the
// power) is found at the next start. Each marker is locked by the station
// that made it for as long as it runs: a marker nobody holds is a leftover.

#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace qm {

class RunMarkers {
 public:
  RunMarkers(FileSystem& fs, std::string log_path) : fs_(fs), log_path_(std::move(log_path)) {}
  ~RunMarkers();
  RunMarkers(const RunMarkers&) = delete;
  RunMarkers& operator=(const RunMarkers&) = delete;

  // Makes a marker holding text, complete before it has its name. Its
  // name, or why it could not be made (in failure).
  std::optional<std::string> mark(const std::string& text, std::string& failure);
  // Adds text to a marker this station holds, synced; why not, when it fails.
  std::optional<std::string> add(const std::string& name, const std::string& text);
  // Removes a marker this station made or took over.
  void remove(const std::string& name);

  struct Leftover {
    std::string name;
    std::string text;
  };
  // The markers of stations that are gone, taken over (held) until removed:
  // only files that begin as this station's markers begin, so that a file
  // given that name by mistake is never taken or removed. text is what
  // mark() and add() wrote.
  std::vector<Leftover> take_leftovers();

  // Where marker n (1 up) of a log lives: LOG.running, then LOG.running.N.
  static std::string name_of(const std::string& log_path, int n);
  // Whether path is one of those names of the log at log_path (both given
  // alike: as typed, or both absolute).
  static bool is_marker_name(const std::string& log_path, const std::string& path);

 private:
  struct Held {
    std::string name;
    int fd;
  };
  // The markers' names in the log's folder, by number.
  std::vector<std::string> names_in_folder();

  FileSystem& fs_;
  std::string log_path_;
  std::vector<Held> held_;
};

}  // namespace qm
