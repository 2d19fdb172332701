// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The controlling terminal, for the commands that run without the full
// screen: whether an output is one, and a line typed without echo.

#include <optional>
#include <string>

namespace qm {

bool is_terminal(int fd);

// Writes prompt to the controlling terminal and reads one line there with
// echo off (restored on every path). None, with why in failure, when the
// process has no terminal or the line cannot be read. A terminating signal
// held by the exit guard ends the process there, the terminal restored,
// instead of waiting for the line.
std::optional<std::string> ask_without_echo(const std::string& prompt, std::string& failure);

// Waits for a line (ENTER) on standard input; false when the input ended.
// A terminating signal held by the exit guard ends the process there.
bool wait_for_enter();

}  // namespace qm
