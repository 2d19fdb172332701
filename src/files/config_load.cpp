// SPDX-License-Identifier: GPL-2.0-or-later
#include "files/config_load.h"

#include <algorithm>
#include <vector>

#include "files/file_head.h"

namespace qm {

bool read_config_file(FileSystem& fs, const std::string& name, std::span<uint8_t, kBlockBytes> into) {
  std::vector<uint8_t> head = read_file_head(fs, name, kBlockBytes).bytes;
  std::fill(into.begin(), into.end(), uint8_t{0xFF});
  std::copy(head.begin(), head.end(), into.begin());
  return into[0] != 0xFF;
}

}  // namespace qm
