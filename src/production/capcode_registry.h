// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The programming logs as the registry of the capcodes given out: a
// capcode 1 that a complete programming run wrote into a pager is taken,
// whichever log, desk or batch wrote it.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "station/station.h"

namespace qm {

struct GivenCapcode {
  std::string time;
  std::string port;
  std::string batch;
  uint32_t capcode2 = 0;
  bool has_capcode2 = false;
};

class CapcodeRegistry {
 public:
  // The logs to look at; a log that does not exist yet holds nothing.
  CapcodeRegistry(FileSystem& fs, std::vector<std::string> logs);

  // Reads the logs again, for what other desks gave meanwhile. Why one of
  // them cannot be read (it is not a log, or not read to its end), else
  // nothing; a reading that fails leaves the previous one in use.
  std::optional<std::string> refresh();

  // The first complete record that gave capcode 1 c1, if any did.
  std::optional<GivenCapcode> given(uint32_t c1) const;
  // Given in this run, before its record may be read back.
  void add(uint32_t c1, GivenCapcode g);

  // The pairs of capcodes 1 and 2 that batch's complete records gave.
  std::vector<std::pair<uint32_t, uint32_t>> pairs_of(const std::string& batch) const;

  // "capcode 1 1300010 was given on TIME at PORT, batch X", in the two
  // rows the station's message shows it in, and on one line.
  static ProgrammingRefusal refusal_rows(uint32_t c1, const GivenCapcode& g);
  static std::string refusal(uint32_t c1, const GivenCapcode& g);

 private:
  FileSystem& fs_;
  std::vector<std::string> logs_;
  std::map<uint32_t, GivenCapcode> from_logs_;
  std::map<uint32_t, GivenCapcode> this_run_;
  std::map<std::string, std::vector<std::pair<uint32_t, uint32_t>>> pairs_by_batch_;
};

}  // namespace qm
