// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Replacing a file so that it is either the old one or the whole new one:
// a temporary file beside it, written and synced, then renamed over it.
// A kill at any moment leaves the old bytes or the new, never a part.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/file_system.h"

namespace qm {

struct Replacement {
  uint32_t mode = 0600;                    // of the new file
  std::optional<uint32_t> owner, group;    // kept where the user may keep them
  bool lock = false;                       // the new file is locked before it takes the name
  bool only_if_missing = false;            // -EEXIST when path exists meanwhile
  // Synced to the disk before the rename, so a power cut cannot lose it
  // either; without, the old-or-new rule holds against kills only.
  bool durable = true;
};

// Returns 0 or a negative errno; on failure path is as it was and the
// temporary file is gone. With kept_fd the new file stays open (and, with
// lock, locked) and its descriptor goes there; otherwise it is closed.
int replace_file(FileSystem& fs, const std::string& path, std::span<const uint8_t> bytes, const Replacement& how,
                 int* kept_fd = nullptr);

}  // namespace qm
