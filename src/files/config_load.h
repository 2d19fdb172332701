// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Reading a configuration file as F5 reads it.

#include <cstdint>
#include <span>
#include <string>

#include "image/block.h"
#include "platform/file_system.h"

namespace qm {

// The first kBlockBytes of the named file into into; bytes past its end,
// and all of them for a file that will not open, read as 0xFF. False when
// that holds no configuration: its first byte is 0xFF.
bool read_config_file(FileSystem& fs, const std::string& name, std::span<uint8_t, kBlockBytes> into);

}  // namespace qm
