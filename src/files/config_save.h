// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Saving a configuration file without harm to anything that is not one.
// Editors' long-standing rule: replace the file by a temporary one and a
// rename where that keeps all there is to keep (a regular file with one
// link, owned by the user, in a folder the user can write); otherwise write
// the bytes in place.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/file_system.h"
#include "station/reserved_file.h"

namespace qm {

// Why a save onto name is refused: it is the agent file or one of reserved.
// Nothing when it may be saved.
std::optional<std::string> save_refusal(FileSystem& fs, const std::string& name,
                                        std::span<const ReservedFile> reserved = {});

// Nothing on success, else why not ("Permission denied"...). A name that
// is the agent file or one of reserved, or an existing one that is no regular
// file, is refused before anything is opened for writing. On failure a
// replaced file is as it was and no temporary file remains.
std::optional<std::string> save_config_file(FileSystem& fs, const std::string& name, std::span<const uint8_t> bytes,
                                            std::span<const ReservedFile> reserved = {});

}  // namespace qm
