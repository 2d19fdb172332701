// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Every command's exit statuses in one table: the code takes its statuses
// from it by name, and a test holds README's table and the man page's EXIT
// STATUS against it, so that what a script is told is what it gets.

#include <string_view>

namespace qm {

struct ExitStatus {
  std::string_view command;  // the station (qmprog), or the word after qmprog
  std::string_view name;     // the code's name for it
  int status;
  std::string_view meaning;  // as README and the man page say it
};

inline constexpr ExitStatus kExitStatuses[] = {
    {"qmprog", "shown", 0, "--help or --version was shown"},
    {"qmprog", "ended", 1, "the station ended: F10, or a refused login"},
    {"qmprog", "usage", 2,
     "a usage error: an unknown option, a missing or empty value, --port with --sim, --fault without --sim or "
     "with an unknown word"},
    {"qmprog", "cannot start", 3,
     "the station could not start: no terminal, a terminal it cannot drive, a simulated pager file it cannot use, "
     "a --log file that is not a programming log, or output it cannot write"},
    {"show", "shown", 0, "every file was shown"},
    {"show", "not a configuration", 1,
     "a file is not a configuration (missing, unreadable, not a regular file, not 128 bytes long, or with 0xFF as "
     "its first byte; the other files are still shown), or output it cannot write"},
    {"show", "usage", 2, "a usage error"},
    {"diff", "same", 0, "the two files agree"},
    {"diff", "differ", 1, "they differ, as diff(1) and cmp(1) say it"},
    {"diff", "trouble", 2, "a file is not a configuration, a usage error, or output it cannot write"},
    {"log", "clean", 0, "no capcode 1 was given to more than one pager"},
    {"log", "capcode 1 twice", 1,
     "a capcode 1 was given to more than one pager (also said on standard error, so that a script can stop a "
     "batch)"},
    {"log", "not read", 2,
     "a usage error, output it cannot write, or a file that is not a log (missing, not a regular file, or not "
     "beginning with the log's header line; an empty file is a log with nothing in it yet)"},
    {"log", "rows left out", 3,
     "a row was left out (named with its line on standard error: a capcode 1 that is no number or is outside 8 to 2097151, a row that cannot be read), and no capcode 1 twice among the rest"},
    {"program", "complete", 0, "every pager programmed is complete"},
    {"program", "failed", 1,
     "a pager failed, a port gave out during the run, the registry stopped it (a capcode 1 taken or outside the allocation, a log that cannot be trusted, a server that cannot be reached), the allocation was used up before --count, or a record could not be written to the log"},
    {"program", "usage", 2, "a usage error"},
    {"program", "cannot start", 3,
     "a cradle, the agent file, the log, a registry or the configuration cannot be used at the start, or the "
     "login is refused"},
    {"program", "no pager", 4, "with --once, a cradle had no pager within --wait SECONDS (60 unless given)"},
    {"read", "complete", 0, "the pager was read"},
    {"read", "failed", 1, "the pager carries another agent's code, or the cradle was empty"},
    {"read", "usage", 2, "a usage error"},
    {"read", "cannot start", 3,
     "trouble with the port (a data line held low among it), the agent file, the log or a file, or an output file that the run holds"},
    {"verify", "complete", 0, "the pager is the same as the file"},
    {"verify", "failed", 1, "the pager differs from the file, or the cradle was empty"},
    {"verify", "usage", 2, "a usage error"},
    {"verify", "cannot start", 3,
     "trouble with the port (a data line held low among it), the agent file, the log or a file"},
    {"cable", "complete", 0, "the data line follows data out"},
    {"cable", "failed", 1, "the data line does not follow data out, or a pager answered in the cradle"},
    {"cable", "usage", 2, "a usage error"},
    {"cable", "cannot start", 3, "the port cannot be used, or the input ended before the last level"},
    {"registry", "done", 0, "done"},
    {"registry", "usage", 2, "a usage error (a connection string that carries a password among them)"},
    {"registry", "cannot use", 3, "the server or a log cannot be used"},
};

// The status of that name for that command; a name not in the table does
// not compile where a constant is made of it.
consteval int exit_status(std::string_view command, std::string_view name) {
  for (const ExitStatus& s : kExitStatuses)
    if (s.command == command && s.name == name) return s.status;
  throw "no such exit status";
}

}  // namespace qm
