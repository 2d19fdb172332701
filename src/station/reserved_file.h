// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A file the station itself holds for the whole run (the simulated pager's
// file, the log, the trace), which a save must never replace.

#include <string>
#include <string_view>

namespace qm {

struct ReservedFile {
  std::string path;
  std::string reason;  // why a save onto it is refused
};

// Why, for the files a run holds.
inline constexpr std::string_view kIsThePagersFile = "this is the simulated pager's file";
inline constexpr std::string_view kIsTheLog = "this is the programming log";
inline constexpr std::string_view kIsARunMarker = "this is a run marker of the programming log";
inline constexpr std::string_view kIsACapcodeReservation = "this is a capcode 1 reservation beside the programming log";
inline constexpr std::string_view kIsTheTrace = "this is the bus trace";
inline constexpr std::string_view kIsThePasswordFile = "this is the password file";

}  // namespace qm
