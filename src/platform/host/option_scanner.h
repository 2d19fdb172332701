// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The command line scanned the way the C library's getopt_long scans it
// (long options abbreviated while they stay unambiguous, "--name=value",
// short options run together), behind a seam of our own so that the C
// library's header stays in the platform.

#include <span>
#include <vector>

namespace qm {

struct LongOption {
  const char* name;
  bool takes_value;
  int value;  // what next() gives for it
};

class OptionScanner {
 public:
  static constexpr int kEnd = -1;
  static constexpr int kUnknown = '?';
  static constexpr int kMissingValue = ':';  // with ':' leading the short options

  // short_options in getopt's form ("+:hVp:s:"). Prints nothing: the caller
  // words the errors. Starts afresh, whatever an earlier scan left.
  OptionScanner(int argc, char* const argv[], const char* short_options, std::span<const LongOption> long_options);
  ~OptionScanner();
  OptionScanner(const OptionScanner&) = delete;
  OptionScanner& operator=(const OptionScanner&) = delete;

  // The next option's value (a short option's letter), kEnd after the last
  // option, kUnknown or kMissingValue.
  int next();
  // The argument after those scanned so far.
  int index() const;
  // The value of the option next() gave.
  const char* value() const;
  // The option that was unknown or missing its value; 0 for an unknown
  // long one.
  int option() const;

 private:
  struct Entry;
  int argc_;
  char* const* argv_;
  const char* short_options_;
  std::vector<Entry> entries_;
};

}  // namespace qm
