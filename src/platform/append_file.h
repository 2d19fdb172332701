#pragma once
// Appending whole records to a file that other stations may append to at
// the same time: a log that is only ever added to.

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

class AppendFile {
 public:
  virtual ~AppendFile() = default;
  // Adds record at the end of the file at path, creating it when missing;
  // a file that is new or empty gets header first. Nothing on success,
  // else why it failed.
  virtual std::optional<std::string> append(const std::string& path, std::string_view header,
                                            std::string_view record) = 0;
};

// The disk: one write(2) per record on a descriptor opened with O_APPEND,
// so that two writers never interleave within a record, then fsync.
class DiskAppendFile : public AppendFile {
 public:
  std::optional<std::string> append(const std::string& path, std::string_view header,
                                    std::string_view record) override;
};

// Files in memory, for tests; a set refusal makes every append fail.
class MemoryAppendFile : public AppendFile {
 public:
  std::optional<std::string> append(const std::string& path, std::string_view header,
                                    std::string_view record) override {
    if (refusal) return refusal;
    std::string& text = files[path];
    if (text.empty()) text += header;
    text += record;
    ++appends;
    return std::nullopt;
  }

  std::map<std::string, std::string> files;
  std::optional<std::string> refusal;
  int appends = 0;
};

}  // namespace qm
