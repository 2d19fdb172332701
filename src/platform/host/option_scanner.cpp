// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/host/option_scanner.h"

#include <getopt.h>

namespace qm {

// Adds no members, so an array of these can be passed as getopt_long's option array.
struct OptionScanner::Entry : ::option {};

OptionScanner::OptionScanner(int argc, char* const argv[], const char* short_options,
                             std::span<const LongOption> long_options)
    : argc_(argc), argv_(argv), short_options_(short_options) {
  // With a null flag pointer getopt_long returns o.value instead of storing it.
  for (const LongOption& o : long_options)
    entries_.push_back({{o.name, o.takes_value ? required_argument : no_argument, nullptr, o.value}});
  // getopt_long is given no count: this zeroed entry ends the table.
  entries_.push_back({{nullptr, 0, nullptr, 0}});
  opterr = 0;
  optind = 0;  // start afresh: glibc keeps state between calls
}

// Defined here because destroying entries_ needs Entry complete.
OptionScanner::~OptionScanner() = default;

int OptionScanner::next() { return getopt_long(argc_, argv_, short_options_, entries_.data(), nullptr); }

int OptionScanner::index() const { return optind; }

const char* OptionScanner::value() const { return optarg; }

int OptionScanner::option() const { return optopt; }

}  // namespace qm
