// SPDX-License-Identifier: GPL-2.0-or-later
#include "files/same_file.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace qm {

namespace {

// Sizes are compared first, so std::equal never reads past the end of b. The casts matter because
// std::toupper is undefined for a negative char.
bool same_letters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// A name that cannot be looked up matches nothing, so two missing files are not the same file.
bool same_file(FileSystem& fs, const std::string& a, const std::string& b) {
  FileInfo fa, fb;
  return fs.stat(a, fa) == 0 && fs.stat(b, fb) == 0 && fa.same_file(fb);
}

std::string base_name(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The second test is for a name that does not exist yet: only the two folders are looked up then,
// so LOG.TXT matches log.txt beside it.
bool names_file(FileSystem& fs, const std::string& name, const std::string& path) {
  if (same_file(fs, name, path)) return true;
  return same_letters(base_name(name), base_name(path)) && same_file(fs, folder_of(name), folder_of(path));
}

}  // namespace qm
