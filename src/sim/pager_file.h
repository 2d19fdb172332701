// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The file a simulated pager keeps its memory in, so that a pager stays in
// the cradle between runs; one station at a time has the file, as one has
// a real port.

#include <optional>
#include <string>
#include <string_view>

#include "image/block.h"
#include "platform/file_system.h"

namespace qm {

class PagerFile {
 public:
  // Why a file cannot hold the memory.
  static constexpr std::string_view kWrongSize = "not a pager file (it must hold 48 bytes)";

  // name, through files, is taken at the first load or save, made holding
  // fresh when it does not exist, and held locked until the PagerFile
  // goes. Through a symbolic link it is the file the link names.
  PagerFile(std::string name, FileSystem& files, const PagerPart& fresh);
  ~PagerFile();
  PagerFile(const PagerFile&) = delete;
  PagerFile& operator=(const PagerFile&) = delete;

  const std::string& name() const { return name_; }

  // Each returns why not, nothing on success. load reads the whole memory
  // into memory; save replaces the file whole, by a rename, so a station
  // killed mid-write leaves the old memory or the new, never a part.
  std::optional<std::string> load(PagerPart& memory);
  std::optional<std::string> save(const PagerPart& memory);
  // Whether the name still holds the file taken (true before it is taken).
  bool still_named();

 private:
  std::optional<std::string> take();

  std::string name_;
  std::string path_;  // name_ through any symbolic link, once taken
  FileSystem* fs_;
  PagerPart fresh_;
  int fd_ = -1;  // the file, open and locked once taken
};

}  // namespace qm
