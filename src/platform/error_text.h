// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The system's words for an error number ("Permission denied").

#include <cstring>
#include <string>

namespace qm {

// error_number as errno set it, or negated as the file system and the
// ports return it: the text is the same.
inline std::string error_text(int error_number) { return std::strerror(error_number < 0 ? -error_number : error_number); }

}  // namespace qm
