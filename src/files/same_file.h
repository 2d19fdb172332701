// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Knowing a file by any of its names, so that a save never replaces a file
// the station must not write.

#include <string>

#include "platform/file_system.h"

namespace qm {

// True when name is the file at path: the same file through any path, hard
// link or symbolic link, or, in path's folder, its name in another case of
// letters (which a file system that ignores case takes for it, and which
// may not exist yet).
bool names_file(FileSystem& fs, const std::string& name, const std::string& path);

}  // namespace qm
